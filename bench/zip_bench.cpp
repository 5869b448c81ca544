// Zip control actions on six tables of 2 MB each.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ole/zip_archive.h"

namespace fs = std::filesystem;

namespace {

// Built once per process: a folder named by the process id holding six identical tables of 10,000
// records of 200 bytes (2,000,000 bytes each) and an empty "out" folder; the archive path is only
// named here, and the archive is first written by a benchmark.
struct Tables {
  Tables() {
    folder = fs::temp_directory_path() / ("zip_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder / "out");
    std::string rows;  // 10,000 records of 200 bytes, as a roll table holds them
    for (int i = 0; i < 10000; ++i) {
      char row[201];
      // The widths add up to exactly 200 (2+5+20+40+12+121), and row holds one more byte for
      // snprintf's terminator, which append leaves out. Example: i = 3 gives a code of 21, printed
      // as "00021".
      std::snprintf(row, sizeof row, " 0%05d%-20s%-40s%012.2f%-121s", i * 7 % 99991, "SMITH",
                    ("OWNER " + std::to_string(i * 31 % 877)).c_str(), i * 13.37, "MAIN ST");
      rows.append(row, 200);
    }
    for (const char* name :
         {"Dave.Dbf", "DaveYr.Dbf", "Exmpt.Dbf", "Taxes.Dbf", "Partial.Dbf", "PartNew.Dbf"}) {
      // The temporary stream is closed at the end of the statement, so each file is complete
      // before the next one is written.
      std::ofstream(folder / name, std::ios::binary) << rows;
      sources.push_back({folder / name, name});
    }
    archive = folder / "Town.zip";
  }
  ~Tables() { fs::remove_all(folder); }

  fs::path folder;
  fs::path archive;
  std::vector<ole::ZipSource> sources;
};

Tables& tables() {
  // Created at the first benchmark's first call and destroyed at exit, which removes the whole
  // folder.
  static Tables t;
  return t;
}

void BM_Compress(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(ole::compressFiles(tables().archive, tables().sources));
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

void BM_Check(benchmark::State& state) {
  // The archive is compressed outside the timed loop, so only the check is measured.
  ole::compressFiles(tables().archive, tables().sources);
  for (auto _ : state) benchmark::DoNotOptimize(ole::checkArchive(tables().archive));
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_Extract(benchmark::State& state) {
  ole::compressFiles(tables().archive, tables().sources);
  std::vector<std::string> dbf{"*.dbf"};
  // Each iteration extracts the six tables into "out" again, over the files left by the previous
  // iteration.
  for (auto _ : state)
    benchmark::DoNotOptimize(ole::extractFiles(tables().archive, dbf, tables().folder / "out"));
}
BENCHMARK(BM_Extract)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
