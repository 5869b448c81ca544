#pragma once
// A read-only stand-in for the registry: a small INI file ($TAXSYNC_REGISTRY, default
// $TAXSYNC_ROOT/registry.ini) whose sections are full key paths
// ("[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\App]") and whose lines are name=value.

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The value, or nothing when the file, the key or the value is missing. Key paths match
// without regard to case; the query may separate with "\" or "/", the file uses "\".
std::optional<std::string> RegistryValue(std::string_view hive, std::string_view keyPath,
                                         std::string_view valueName);
// True when the key exists (with or without values).
bool RegistryKeyExists(std::string_view hive, std::string_view keyPath);

}  // namespace rt
