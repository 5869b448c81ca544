#pragma once
// The version a shared library already loaded into the process reports through its exported
// DllGetVersion function. The library is never loaded here; the numbers change only when a
// query succeeds.

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The record DllGetVersion fills: five 32-bit fields, the size first (20).
struct DllVersionInfo {
  uint32_t size = sizeof(DllVersionInfo);
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  uint32_t platformId = 0;
};
static_assert(sizeof(DllVersionInfo) == 20);

// The export: 0 on success.
using DllGetVersionFunction = int32_t (*)(DllVersionInfo*);

class WinDllVersion {
 public:
  explicit WinDllVersion(std::string_view dllName = {}) { DLL(dllName); }

  const std::string& DLL() const { return dllName_; }
  // Asks the library of that name: its file name (any letter case; ".so" may be left out) or
  // its path.
  const std::string& DLL(std::string_view dllName);
  bool IsWinNT() const { return PlatformID == 2; }

  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t Build = 0;
  uint32_t PlatformID = 0;

 private:
  std::string dllName_;
};

}  // namespace app
