/*
 * Fills version numbers from the DllGetVersion export of a shared object the process has already
 * mapped. The name is matched against each loaded object's path, and a handle is taken with
 * RTLD_NOLOAD only if that object is still mapped. Only a query returning 0 changes the four
 * public fields; any miss leaves the earlier values and just records the name.
 */
#include "app/win_dll_version.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

#include "platform/rt/paths.h"
#include "platform/rt/symbol.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Whether a loaded object's path answers to the name asked for.
bool answersTo(const fs::path& loaded, std::string_view name) {
  // A name with a slash or backslash is a path, matched by file identity; any error from
  // equivalent counts as no match.
  if (name.find_first_of("\\/") != std::string_view::npos) {
    std::error_code ec;
    return fs::equivalent(loaded, rt::hostPath(name), ec);
  }
  const std::string file = loaded.filename().string();
  return rt::iequals(file, name) || rt::iequals(file, std::string(name) + ".so");
}

// The path of an object already loaded into the process; empty when there is none.
std::string loadedPath(std::string_view name) {
  struct Search {
    std::string_view name;
    std::string path;
  } search{name, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        // Entries without a name are skipped; returning 1 stops the walk at the first match, so
        // that path is the one reported.
        if (!info->dlpi_name || !*info->dlpi_name || !answersTo(info->dlpi_name, s.name)) return 0;
        s.path = info->dlpi_name;
        return 1;
      },
      &search);
  return search.path;
}

}  // namespace

const std::string& WinDllVersion::DLL(std::string_view dllName) {
  dllName_ = dllName;
  const std::string path = dllName.empty() ? std::string() : loadedPath(dllName);
  if (path.empty()) return dllName_;
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);  // never loads
  if (!module) return dllName_;
  auto query = reinterpret_cast<DllGetVersionFunction>(dlsym(module, "DllGetVersion"));
  DllVersionInfo info;
  if (query && query(&info) == 0) {
    MajorVersion = info.majorVersion;
    MinorVersion = info.minorVersion;
    Build = info.buildNumber;
    PlatformID = info.platformId;
  }
  dlclose(module);
  return dllName_;
}

}  // namespace app
