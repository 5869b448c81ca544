// Import and export of the in-memory table server: 100,000 rows of four columns (C 10, N 10.2,
// D 8, L 1), to and from delimited text, SDF text and a DBF table.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/db/in_memory/array_server.h"
#include "platform/db/servers/db_server.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 100'000;

rt::ArrayRef structure() {
  return rt::makeArray({rt::makeArray({"NAME", "C", 10, 0}), rt::makeArray({"AMOUNT", "N", 10, 2}),
                        rt::makeArray({"DAY", "D", 8, 0}), rt::makeArray({"PAID", "L", 1, 0})});
}

rt::ArrayRef filled() {
  rt::ArrayRef data = rt::makeArray();
  for (int i = 0; i < kRows; ++i)
    data->push_back(rt::makeArray({"row" + std::to_string(i), rt::Value(i / 100.0, 2),
                                   rt::Date::fromYmd(2024, 1, 1) + i % 365, i % 2 == 0}));
  return data;
}

// A temporary folder with one file of each format written from the same rows.
struct Files {
  fs::path folder;
  Files() {
    std::string pattern = (fs::temp_directory_path() / "array_transfer_bench_XXXXXX").string();
    // mkdtemp fills in the six X's of the buffer in place and creates the folder, so the pattern
    // must live in a writable string.
    folder = mkdtemp(pattern.data());
    // All three input files come from the same rows, so any import of one should give back kRows
    // records.
    db::ArrayServer server(structure(), filled());
    server.CopyDelimited(path("in.txt"));
    server.CopySDF(path("in.sdf"));
    server.CopyDB(path("in.dbf"));
  }
  // Removing the folder takes the exported files with it, since they are written into the same
  // folder.
  ~Files() { fs::remove_all(folder); }
  std::string path(const char* name) const { return (folder / name).string(); }
};

const Files& files() {
  // A function-local static is built on first use and shared by every benchmark, so the files are
  // written once per process.
  static const Files instance;
  return instance;
}

void importing(benchmark::State& state, const std::function<bool(db::ArrayServer&)>& import) {
  files();  // made before the clock runs
  for (auto _ : state) {
    // A fresh empty server per iteration lets RecCount check exactly one import; a failed or short
    // import marks the run as an error.
    db::ArrayServer server(structure(), rt::makeArray());
    if (!import(server) || server.RecCount() != kRows) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void exporting(benchmark::State& state, const char* name,
               const std::function<bool(db::ArrayServer&, const std::string&)>& copy) {
  // The rows are loaded once before the loop; only the copy is timed.
  db::ArrayServer server(structure(), filled());
  const std::string target = files().path(name);
  for (auto _ : state) {
    state.PauseTiming();
    // Deleting the previous output outside the timing makes each copy write a new file rather than
    // one already there.
    fs::remove(target);
    state.ResumeTiming();
    if (!copy(server, target)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_AppendDelimited(benchmark::State& state) {
  importing(state, [](db::ArrayServer& s) { return s.AppendDelimited(files().path("in.txt")); });
}
void BM_AppendSDF(benchmark::State& state) {
  importing(state, [](db::ArrayServer& s) { return s.AppendSDF(files().path("in.sdf")); });
}
void BM_AppendDB(benchmark::State& state) {
  importing(state, [](db::ArrayServer& s) { return s.AppendDB(files().path("in.dbf")); });
}
void BM_CopyDelimited(benchmark::State& state) {
  exporting(state, "out.txt",
            [](db::ArrayServer& s, const std::string& f) { return s.CopyDelimited(f); });
}
void BM_CopySDF(benchmark::State& state) {
  exporting(state, "out.sdf",
            [](db::ArrayServer& s, const std::string& f) { return s.CopySDF(f); });
}
void BM_CopyDB(benchmark::State& state) {
  exporting(state, "out.dbf", [](db::ArrayServer& s, const std::string& f) { return s.CopyDB(f); });
}

BENCHMARK(BM_AppendDelimited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendSDF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDelimited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySDF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
