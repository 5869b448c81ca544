// The version of a shared library already loaded into the process, asked through its
// DllGetVersion export.

#include "app/win_dll_version.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/build_tree.h"

namespace app {
namespace {

// The two shared libraries the build makes for these tests.
const std::string& versionProbe() {
  // Built once on first call and kept for the process, so each call returns the same string and
  // `c_str()` stays valid.
  static const std::string path = test::builtFile("tests/libdll_version_probe.so").string();
  return path;
}
const std::string& withoutVersion() {
  static const std::string path = test::builtFile("tests/libdll_without_version.so").string();
  return path;
}

// Groups the four fields so one `EXPECT_EQ` compares them all; the defaulted `==` compares member
// by member.
struct Numbers {
  uint32_t major, minor, build, platform;
  friend bool operator==(const Numbers&, const Numbers&) = default;
};

Numbers numbersOf(const WinDllVersion& version) {
  return {version.MajorVersion, version.MinorVersion, version.Build, version.PlatformID};
}

// Loads a test library for the test's lifetime (the class itself never loads one).
class Loaded {
 public:
  // `RTLD_NOW` resolves every symbol at load; on failure the handle is null, which `ok()` reports
  // and the destructor skips.
  explicit Loaded(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Loaded() {
    if (handle_) dlclose(handle_);
  }
  // Copies are deleted so each handle is closed exactly once.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  template <class T>
  T* symbol(const char* name) const {
    // `dlsym` gives null for a missing name; the caller picks the pointed-to type.
    return static_cast<T*>(dlsym(handle_, name));
  }
  bool ok() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

std::string fileName(const char* path) {
  return std::filesystem::path(path).filename().string();
}

TEST(WinDllVersion, AsksOnlyLibrariesAlreadyLoaded) {
  struct Case {
    const char* what;
    std::string name;
    Numbers expected;
  };
  Loaded probe(versionProbe().c_str());
  Loaded without(withoutVersion().c_str());
  ASSERT_TRUE(probe.ok() && without.ok());
  // One library reached by file name, by upper case without ".so" and by path gives 6.1.7601 on
  // platform 2; the others give zeros.
  const Case cases[] = {
      {"found by its file name", fileName(versionProbe().c_str()), {6, 1, 7601, 2}},
      {"any letter case, without .so", "LIBDLL_VERSION_PROBE", {6, 1, 7601, 2}},
      {"found by its path", versionProbe().c_str(), {6, 1, 7601, 2}},
      {"loaded without the export", fileName(withoutVersion().c_str()), {0, 0, 0, 0}},
      {"not loaded", "libnot_loaded_here.so", {0, 0, 0, 0}},
      {"no name", "", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinDllVersion version(c.name);
    // The name is kept exactly as given, even when nothing was found.
    EXPECT_EQ(version.DLL(), c.name);
    EXPECT_EQ(numbersOf(version), c.expected);
    // `IsWinNT` holds exactly for platform 2: true for the probe, false for the zeros.
    EXPECT_EQ(version.IsWinNT(), c.expected.platform == 2);
  }
}

TEST(WinDllVersion, NumbersChangeOnlyWhenTheCallSucceeds) {
  Loaded probe(versionProbe().c_str());
  ASSERT_TRUE(probe.ok());
  WinDllVersion version(fileName(versionProbe().c_str()));
  ASSERT_EQ(numbersOf(version), (Numbers{6, 1, 7601, 2}));

  // Writable globals of the probe: index 0 is the major number, 3 the platform, and `result` the
  // answer the export returns.
  uint32_t* reported = probe.symbol<uint32_t>("dllProbeVersion");
  int32_t* result = probe.symbol<int32_t>("dllProbeResult");
  reported[0] = 10;
  reported[3] = 1;
  *result = static_cast<int32_t>(0x80004005);  // a failure
  // A failing answer, or a library not loaded, leaves the old numbers, though `DLL()` takes the
  // new name.
  version.DLL(fileName(versionProbe().c_str()));
  EXPECT_EQ(numbersOf(version), (Numbers{6, 1, 7601, 2}));
  version.DLL("libnot_loaded_here.so");
  EXPECT_EQ(numbersOf(version), (Numbers{6, 1, 7601, 2}));
  EXPECT_EQ(version.DLL(), "libnot_loaded_here.so");

  *result = 0;
  version.DLL(fileName(versionProbe().c_str()));
  EXPECT_EQ(numbersOf(version), (Numbers{10, 1, 7601, 1}));
  EXPECT_FALSE(version.IsWinNT());
  // Puts the probe's numbers back in case the library stays loaded for later tests.
  reported[0] = 6;
  reported[3] = 2;
}

}  // namespace
}  // namespace app
