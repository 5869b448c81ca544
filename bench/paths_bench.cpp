// Mapping Windows names to host files, and reading INI values.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rt/paths.h"
#include "platform/rt/profile.h"

namespace fs = std::filesystem;

namespace {

// A drive C: with a data folder of `files` upper-case names (with range(1) set, every other
// one accented or Cyrillic), and an INI file of 200 keys.
class DriveFixture : public benchmark::Fixture {
 public:
  // mkdtemp fills in the XXXXXX in pattern's own buffer and makes the folder, so each run gets a
  // new root. TAXSYNC_ROOT is overwritten to point at it.
  void SetUp(const benchmark::State& state) override {
    std::string pattern = (fs::temp_directory_path() / "taxsync-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    setenv("TAXSYNC_ROOT", root_.c_str(), 1);
    fs::path data = root_ / "drive_c/TAXES";
    fs::create_directories(data);
    // range(0) is the number of DBF files and range(1) switches on the mixed names.
    const bool mixed = state.range(1) != 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
      // With mixing on, i = 0 gives FILE0, i = 1 gives the accented F…LE1, i = 2 gives FILE2 and i
      // = 3 gives the Cyrillic stem, so FILE1.DBF exists only when mixing is off.
      const char* stem = !mixed || i % 2 == 0 ? "FILE"
                         : i % 4 == 1         ? "F\u00C9LE"
                                              : "\u0424\u0410\u0419\u041B";
      // The temporary stream makes an empty file and closes it at the end of the statement.
      std::ofstream(data / (stem + std::to_string(i) + ".DBF"));
    }
    // Binary mode writes the \r\n as they stand. 10 sections of 20 keys make the 200 keys;
    // Section9/Key19 is the last of them.
    std::ofstream ini(data / "TAX.INI", std::ios::binary);
    for (int s = 0; s < 10; ++s) {
      ini << "[Section" << s << "]\r\n";
      for (int k = 0; k < 20; ++k) ini << "Key" << k << "=value " << k << "\r\n";
    }
  }
  void TearDown(const benchmark::State&) override { fs::remove_all(root_); }

 private:
  fs::path root_;
};

BENCHMARK_DEFINE_F(DriveFixture, ExactName)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rt::hostPath("C:\\TAXES\\FILE1.DBF"));
}
BENCHMARK_REGISTER_F(DriveFixture, ExactName)->Args({2000, 0});

// A lower-case name has to be matched against upper-case files, in folders of 100 or 2000 names,
// plain or mixed.
BENCHMARK_DEFINE_F(DriveFixture, NameInOtherCase)(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rt::hostPath("c:\\taxes\\file1.dbf"));
}
BENCHMARK_REGISTER_F(DriveFixture, NameInOtherCase)
    ->Args({100, 0})
    ->Args({2000, 0})
    ->Args({2000, 1});

// The path's case differs from TAXES/TAX.INI on disk, so each read includes the case-insensitive
// mapping. {0, 0} makes no DBF files.
BENCHMARK_DEFINE_F(DriveFixture, ProfileString)(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rt::GetPrivateProfileString("Section9", "Key19", "", "C:\\Taxes\\Tax.Ini"));
}
BENCHMARK_REGISTER_F(DriveFixture, ProfileString)->Args({0, 0});

}  // namespace

BENCHMARK_MAIN();
