/*
 * Answers registry queries from an INI file: the hive and key path become one section name, which
 * is looked up through profileValue and profileHasSection.
 */
#include "platform/rt/registry.h"

#include <cstdlib>

#include "platform/rt/paths.h"
#include "platform/rt/profile.h"

namespace rt {
namespace {

// The section of a key: the hive and the key path joined by single backslashes.
std::string sectionOf(std::string_view hive, std::string_view keyPath) {
  std::string section(hive);
  // A run of separators becomes one backslash, a path with no leading separator still gets one
  // after the hive, and a trailing one is dropped: "SOFTWARE//App/" under "HKLM" gives
  // "HKLM\SOFTWARE\App".
  for (char c : keyPath) {
    if (isPathSeparator(c)) {
      if (!section.empty() && section.back() != '\\') section += '\\';
    } else {
      if (section.size() == hive.size()) section += '\\';
      section += c;
    }
  }
  if (!section.empty() && section.back() == '\\') section.pop_back();
  return section;
}

std::filesystem::path registryFile() {
  // An empty TAXSYNC_REGISTRY counts as unset.
  const char* file = std::getenv("TAXSYNC_REGISTRY");
  return file && *file ? hostPath(file) : userRoot() / "registry.ini";
}

}  // namespace

std::optional<std::string> RegistryValue(std::string_view hive, std::string_view keyPath,
                                         std::string_view valueName) {
  return profileValue(registryFile(), sectionOf(hive, keyPath), valueName);
}

bool RegistryKeyExists(std::string_view hive, std::string_view keyPath) {
  return profileHasSection(registryFile(), sectionOf(hive, keyPath));
}

}  // namespace rt
