#include "platform/rt/registry.h"

#include <cstdlib>

#include "platform/rt/paths.h"
#include "platform/rt/profile.h"

namespace rt {

std::optional<std::string> RegistryValue(std::string_view hive, std::string_view keyPath,
                                         std::string_view valueName) {
  std::string section(hive);
  for (char c : keyPath) {
    if (isPathSeparator(c)) {
      if (!section.empty() && section.back() != '\\') section += '\\';
    } else {
      if (section.size() == hive.size()) section += '\\';
      section += c;
    }
  }
  if (!section.empty() && section.back() == '\\') section.pop_back();
  const char* file = std::getenv("TAXSYNC_REGISTRY");
  return profileValue(file && *file ? hostPath(file) : userRoot() / "registry.ini", section,
                      valueName);
}

}  // namespace rt
