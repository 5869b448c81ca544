// The merge of one town archive into live tables five times its size, with all their indexes,
// shared, every write locked and committed. The argument is the archive's number of parcels N:
// it holds N parcels, 2N bills, 6N levies, N exemptions and N/2 partial payments of each
// kind; half of its parcels are new to the live tables.
//
//   merge_bench --benchmark_filter=Merge/20000
//
// Besides the time it reports the work per merged row (a row appended or updated): CPU time of
// every thread and heap allocations; the merge's file system calls (file_calls: reads, writes,
// fstat, locks and marks) and syncs; and per committed batch: syncs and bytes written, with
// the threads started and the threads that synced. MergeSlowSync runs the same merge on a
// storage that adds 8 ms to each sync, as a desktop hard disk takes.
//
// With MERGE_BENCH_SCENARIO=<folder> the tables are made there and kept: <folder>/fresh holds
// the live tables before the merge and <folder>/work the archive's, for measuring the merge
// command on its own (copy fresh to a data folder, then taxsync-merge <work> <data>), and made
// only once for runs one after another.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/meters.h"
#include "merge/engine.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/date.h"
#include "platform/rt/dates.h"
#include "platform/rt/heap.h"
#include "platform/rt/strings.h"
#include "tables/exchange.h"
#include "tests/support/tables/table_files.h"

namespace {

namespace fs = std::filesystem;

using tables::Exchange;
using enum tables::Exchange;

const tables::TableSchema& schema(Exchange table) {
  return tables::ExchangeTableOf(table).live;
}

std::string parcelKey(int parcel) {
  char sbl[16];
  std::snprintf(sbl, sizeof sbl, "P%07d", parcel);
  return rt::PadR(std::string("123456") + sbl, 26);
}

std::string billKey(int parcel, int year) {
  return parcelKey(parcel) + std::to_string(year) + "01";
}

using Fill = std::function<void(db::DbServer&, int row)>;

// Writes `rows` rows into a new table file, then builds its indexes when asked.
void makeTable(Exchange table, const std::string& folder, const std::string& file, int rows,
               const Fill& fill, bool withIndexes) {
  test::CreateTableFiles(schema(table), folder, false, file);
  db::DbServer server(folder + file, false);
  for (int row = 0; row < rows; ++row) {
    server.Append();
    fill(server, row);
  }
  server.Commit();
  if (withIndexes)
    for (const tables::IndexDef& index : schema(table).indexes)
      server.CreateOrder(folder + std::string(index.file), index.key);
  server.Close();
}

void put(db::DbServer& server, const char* column, const rt::Value& value) {
  server.FieldPut(rt::Value(column), value);
}

// One set of the six tables for the parcels [first, first + parcels). Bills of last year and this,
// three levies a bill, an exemption and (every other parcel) a partial payment of each kind.
void makeTables(const std::string& folder, bool live, int first, int parcels) {
  auto name = [&](Exchange table, const char* archived) {
    return live ? std::string(schema(table).fileName) : std::string(archived);
  };
  auto billParcel = [first](int row) { return first + row / 2; };
  const int year = rt::Today().year();
  auto billYear = [year](int row) { return year - 1 + row % 2; };
  makeTable(
      kDave, folder, name(kDave, "Dave.dbf"), parcels,
      [&](db::DbServer& s, int row) {
        char sbl[16];
        std::snprintf(sbl, sizeof sbl, "P%07d", first + row);
        put(s, "SWIS", "123456");
        put(s, "SBLKEY", sbl);
        put(s, "FILEKEY", parcelKey(first + row));
        put(s, "OWN1", "OWNER " + std::to_string(first + row));
        put(s, "BILL_NO", (first + row) % 999999);
      },
      live);
  makeTable(
      kArlmyr, folder, name(kArlmyr, "DaveYr.dbf"), 2 * parcels,
      [&](db::DbServer& s, int row) {
        put(s, "FILEKEY", parcelKey(billParcel(row)));
        put(s, "TAXYR", std::to_string(billYear(row)));
        put(s, "DESCCODE", "01");
        put(s, "PENALTY", rt::Value(live ? 0.0 : 1.5, 2));
      },
      live);
  makeTable(
      kTaxes, folder, name(kTaxes, "Taxes.dbf"), 6 * parcels,
      [&](db::DbServer& s, int row) {
        put(s, "FILEKEY", billKey(billParcel(row / 3), billYear(row / 3)));
        put(s, "TAXAMT", rt::Value(10.0 + row % 3, 2));
      },
      live);
  makeTable(
      kExmpt, folder, name(kExmpt, "Exmpt.dbf"), parcels,
      [&](db::DbServer& s, int row) {
        put(s, "FILEKEY", billKey(first + row, year));
        put(s, "EXMCODE", 41101);
      },
      live);
  makeTable(
      kPartial, folder, name(kPartial, "Partial.dbf"), parcels / 2,
      [&](db::DbServer& s, int row) {
        put(s, "FILEKEY", billKey(first + 2 * row, year));
        put(s, "TELLER1", live ? "OLD" : "NEW");
      },
      live);
  makeTable(
      kPartNew, folder, name(kPartNew, "PartNew.dbf"), parcels / 2,
      [&](db::DbServer& s, int row) {
        const int parcel = first + 2 * row;
        put(s, "FILEKEY", billKey(parcel, year));
        // Every other known payment is new: it differs from the live one.
        put(s, "CASHAMT", rt::Value(parcel / 2 % 2 == 0 ? 25.0 : live ? 30.0 : 31.0, 2));
      },
      live);
}

// Times the passes: each pass ends with a results line (the DAVE pass with the last one).
class PassClock : public merge::TextMergeView {
 public:
  void Results(std::string_view text) override {
    const auto now = std::chrono::steady_clock::now();
    if (const std::size_t at = text.rfind("   "); at != std::string_view::npos) {
      const std::string_view word = text.substr(at + 3, text.find(' ', at + 3) - at - 3);
      passes.emplace_back(word == "File" ? "Dave" : std::string(word),
                          std::chrono::duration<double, std::milli>(now - last_).count());
    }
    last_ = now;
    TextMergeView::Results(text);
  }
  void start() {
    passes.clear();
    last_ = std::chrono::steady_clock::now();
  }
  std::vector<std::pair<std::string, double>> passes;

 private:
  std::chrono::steady_clock::time_point last_;
};

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Merges the archive of N parcels (the first argument) into fresh copies of the live tables,
// with syncDelay added to each sync.
void mergeScenario(benchmark::State& state, std::chrono::milliseconds syncDelay) {
  rt::keepFreedMemory();  // as the programs do at their start
  const int n = static_cast<int>(state.range(0));
  const char* keep = std::getenv("MERGE_BENCH_SCENARIO");
  const fs::path root =
      keep ? fs::path(keep)
           : fs::temp_directory_path() / ("merge_bench_" + std::to_string(getpid()));
  const std::string data = (root / "data").string() + "/";
  const std::string work = (root / "work").string() + "/";
  const std::string fresh = (root / "fresh").string() + "/";
  fs::create_directories(root / "fresh");
  fs::create_directories(root / "work");
  // Live parcels [0, 5N); the archive's [4.5N, 5.5N): half known, half new. A kept scenario
  // made whole for this N before (its mark says so) is used again.
  const fs::path made = root / "made";
  int madeFor = 0;
  if (keep) std::ifstream(made) >> madeFor;
  if (madeFor != n) {
    fs::remove(made);
    makeTables(fresh, true, 0, 5 * n);
    makeTables(work, false, 9 * n / 2, n);
    if (keep) std::ofstream(made) << n;
  }
  PassClock view;
  merge::MergeEngine engine(view, work, data);
  bench::MeteredStorage storage(syncDelay);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root / "data");
    fs::copy(root / "fresh", root / "data");
    ::sync();  // the copy's writeback is no part of the merge
    const long before = residentKiB();
    view.start();
    storage.reset();
    const uint64_t allocations = bench::HeapAllocations();
    const uint64_t threads = bench::ThreadsStarted();
    const bench::CpuTime cpu = bench::CpuTime::now();
    const bench::SystemCalls calls = bench::SystemCalls::now();
    state.ResumeTiming();
    if (engine.DoMerge() != merge::MergeOutcome::Merged) state.SkipWithError("merge failed");
    state.PauseTiming();
    const bench::CpuTime used = bench::CpuTime::now() - cpu;
    const bench::SystemCalls made = bench::SystemCalls::now() - calls;
    const double allocated = static_cast<double>(bench::HeapAllocations() - allocations);
    const bench::StorageCounts io = storage.counts();
    double rows = 0;
    for (const merge::PassRows& pass : engine.Written()) rows += pass.appended + pass.updated;
    const double batches = static_cast<double>(std::max<uint64_t>(io.batches, 1));
    state.counters["rows_merged"] = rows;
    state.counters["cpu_user_ms"] = used.userMs;
    state.counters["cpu_system_ms"] = used.systemMs;
    state.counters["cpu_us_per_row"] = (used.userMs + used.systemMs) * 1e3 / rows;
    state.counters["allocs_per_row"] = allocated / rows;
    state.counters["batches"] = static_cast<double>(io.batches);
    state.counters["syncs"] = static_cast<double>(io.syncs);
    state.counters["syncs_per_batch"] = static_cast<double>(io.syncs) / batches;
    state.counters["file_calls"] = static_cast<double>(made.total());
    state.counters["fstat_calls"] = static_cast<double>(made.stats);
    state.counters["lock_calls"] = static_cast<double>(made.locks);
    state.counters["read_calls"] = static_cast<double>(made.reads);
    state.counters["write_calls"] = static_cast<double>(made.writes);
    state.counters["KiB_per_batch"] = static_cast<double>(io.bytes) / 1024 / batches;
    state.counters["MiB_written"] = static_cast<double>(io.bytes) / (1024 * 1024);
    state.counters["threads_started"] = static_cast<double>(bench::ThreadsStarted() - threads);
    state.counters["sync_threads"] = static_cast<double>(io.syncThreads);
    state.counters["rss_growth_KiB"] = static_cast<double>(residentKiB() - before);
    for (const auto& [pass, ms] : view.passes) state.counters[pass + "_ms"] = ms;
    state.ResumeTiming();
  }
  state.counters["archive_rows"] = 11.0 * n;
  fs::remove_all(root / "data");
  if (!keep) fs::remove_all(root);
}

void BM_Merge(benchmark::State& state) {
  mergeScenario(state, std::chrono::milliseconds(0));
}

// As on a desktop hard disk: each sync takes 8 ms more.
void BM_MergeSlowSync(benchmark::State& state) {
  mergeScenario(state, std::chrono::milliseconds(8));
}

BENCHMARK(BM_Merge)
    ->Name("Merge")
    ->Arg(1000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_MergeSlowSync)
    ->Name("MergeSlowSync")
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
