// DBF/NTX throughput on a parcel-roll shaped table: 100,000 rows, about 30 columns, a
// 26-character key and five indexes, opened shared.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/support/meters.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/switches.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 100'000;

// Builds a 26-character parcel key: row 1 gives "401001" and "001.01-1-00000001", 23 characters,
// padded with spaces to 26. The first six characters go to SWIS and the other twenty to SBLKEY.
std::string parcelKey(int row) {
  // The longest sbl, 17 characters, fits the 21-byte buffer with its terminator.
  char sbl[21];
  std::snprintf(sbl, sizeof sbl, "%03d.%02d-%d-%08d", row % 997, row % 89, row % 7, row);
  std::string key = "40" + std::to_string(1000 + row % 9) + sbl;
  key.resize(26, ' ');
  return key;
}

fs::path newFolder() {
  std::string pattern = (fs::temp_directory_path() / "db_bench_XXXXXX").string();
  return mkdtemp(pattern.data());
}

struct Parcels {
  // folder is declared before table, so it is created first and table can be built from it.
  fs::path folder = newFolder();
  std::string table = (folder / "dave.dbf").string();

  Parcels() {
    std::vector<db::FieldInfo> fields = {
        {"SWIS", 'C', 6, 0},      {"SBLKEY", 'C', 20, 0},    {"PRINTKEY", 'C', 20, 0},
        {"OWN1", 'C', 30, 0},     {"OWN2", 'C', 30, 0},      {"ADDR1", 'C', 30, 0},
        {"ADDR2", 'C', 30, 0},    {"ADDR3", 'C', 30, 0},     {"ADDR4", 'C', 30, 0},
        {"ACRES", 'N', 9, 2},     {"FRONT", 'N', 7, 2},      {"DEPTH", 'N', 7, 2},
        {"SCHOOL", 'C', 6, 0},    {"BANK", 'C', 3, 0},       {"BILL_NO", 'N', 7, 0},
        {"ADDR_NO", 'C', 5, 0},   {"ADDR_NAME", 'C', 30, 0}, {"BANKRUPT", 'C', 1, 0},
        {"MORTGAGE", 'C', 10, 0}, {"CODE1", 'C', 2, 0},      {"CODE2", 'C', 2, 0},
        {"CODE3", 'C', 2, 0},     {"CODE4", 'C', 2, 0},      {"ROLLSECT", 'C', 1, 0},
        {"FILEKEY", 'C', 26, 0},  {"PROPCLASS", 'C', 3, 0},  {"ZIP", 'C', 10, 0},
        {"UPDATED", 'D', 8, 0},   {"TOTAL", 'N', 12, 0},     {"GISPID", 'N', 12, 0}};
    db::DbServer::DBCreate(table, fields);
    db::DbServer server(table, false, false);
    // Five indexes are built while the table is still empty; every later append through open
    // updates all five.
    server.CreateOrder((folder / "billno.ntx").string(), "bill_no+0");
    server.CreateOrder((folder / "ownnme.ntx").string(), "UPPER(OWN1)");
    server.CreateOrder((folder / "proploc.ntx").string(), "UPPER(ADDR_NAME+ADDR_NO)");
    server.CreateOrder((folder / "arlmkey.ntx").string(), "SWIS+UPPER(SBLKEY)");
    server.CreateOrder((folder / "s_b_l.ntx").string(), "UPPER(SBLKEY)+SWIS");
  }
  ~Parcels() { fs::remove_all(folder); }

  std::unique_ptr<db::DbServer> open() const {
    auto server = std::make_unique<db::DbServer>(table, true, false);
    for (const char* index : {"billno", "ownnme", "proploc", "arlmkey", "s_b_l"})
      server->SetIndex((folder / (std::string(index) + ".ntx")).string());
    return server;
  }

  // Only the key, owner, address, bill and total fields are written. 7919 shares no factor with
  // 100,000, so owner names do not repeat within the table's rows.
  static void fill(db::DbServer& server, int row) {
    std::string key = parcelKey(row);
    server.FieldPut("SWIS", rt::Value(key.substr(0, 6)));
    server.FieldPut("SBLKEY", rt::Value(key.substr(6)));
    server.FieldPut("FILEKEY", rt::Value(key));
    server.FieldPut("OWN1", rt::Value("OWNER " + std::to_string(row * 7919 % kRows)));
    server.FieldPut("ADDR_NAME", rt::Value("MAIN ST " + std::to_string(row % 500)));
    server.FieldPut("ADDR_NO", rt::Value(std::to_string(row % 1000)));
    server.FieldPut("BILL_NO", rt::Value(row));
    server.FieldPut("TOTAL", rt::Value(row * 13));
  }
};

Parcels& filled() {
  static Parcels parcels;
  // The lambda runs once, on the first call, filling the shared table row by row; later callers
  // get it already filled.
  static bool done = [] {
    auto server = parcels.open();
    for (int row = 1; row <= kRows; ++row) {
      server->Append();
      Parcels::fill(*server, row);
      server->Commit();
      server->Unlock();
    }
    return true;
  }();
  (void)done;
  return parcels;
}

// Heap allocations and file system calls per row of an append benchmark.
class AppendMeters {
 public:
  // Heap allocations are counted from construction, and report divides them and the counted bytes
  // by the iteration count, one row each.
  AppendMeters() : allocations_(bench::HeapAllocations()) {}
  void report(benchmark::State& state) {
    const double rows = static_cast<double>(state.iterations());
    const bench::StorageCounts io = storage_.counts();
    state.counters["allocs_per_row"] =
        static_cast<double>(bench::HeapAllocations() - allocations_) / rows;
    state.counters["bytes_per_row"] = static_cast<double>(io.bytes) / rows;
    state.counters["syncs"] = static_cast<double>(io.syncs);
    state.counters["batches"] = static_cast<double>(io.batches);
  }

 private:
  bench::MeteredStorage storage_;
  uint64_t allocations_;
};

void BM_AppendLockedCommitted(benchmark::State& state) {
  // Each run makes its own empty table with the five indexes, so rows are numbered from 1 and
  // never touch the shared filled table.
  Parcels parcels;
  auto server = parcels.open();
  int row = 0;
  AppendMeters meters;
  for (auto _ : state) {
    // Every row is appended, committed and unlocked on its own.
    server->Append();
    Parcels::fill(*server, ++row);
    server->Commit();
    server->Unlock();
  }
  state.SetItemsProcessed(state.iterations());
  meters.report(state);
}
BENCHMARK(BM_AppendLockedCommitted)->Iterations(kRows)->Unit(benchmark::kMicrosecond);

// As a merge writes: rows grouped into batches that give others a turn now and then.
void BM_AppendInBatches(benchmark::State& state) {
  Parcels parcels;
  auto server = parcels.open();
  int row = 0;
  AppendMeters meters;
  // A batch stays open for the whole loop and is closed and reopened whenever BatchDue says so;
  // the last one must close without error.
  server->BeginBatch();
  for (auto _ : state) {
    server->Append();
    Parcels::fill(*server, ++row);
    server->Commit();
    if (server->BatchDue()) {
      server->EndBatch();
      server->BeginBatch();
    }
  }
  if (!server->EndBatch()) state.SkipWithError("batch not written");
  state.SetItemsProcessed(state.iterations());
  meters.report(state);
}
BENCHMARK(BM_AppendInBatches)->Iterations(kRows)->Unit(benchmark::kMicrosecond);

void BM_SeekParcelKey(benchmark::State& state) {
  auto server = filled().open();
  // The ARLMKEY order keys on SWIS+UPPER(SBLKEY), which for these digit-only keys equals the whole
  // 26-character parcel key, so each drawn key names one record.
  server->SetOrder(rt::Value("ARLMKEY"));
  std::mt19937 random(1);
  std::vector<rt::Value> keys;
  // A fixed seed gives the same 4,096 rows, 1 to 100,000, on every run.
  for (int i = 0; i < 4096; ++i) keys.emplace_back(parcelKey(1 + random() % kRows));
  size_t i = 0, found = 0;
  for (auto _ : state) found += server->Seek(keys[i++ % keys.size()]);
  // Every seek must find its record.
  if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("key not found");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekParcelKey);

void BM_SkipInKeyOrder(benchmark::State& state) {
  auto server = filled().open();
  server->SetOrder(rt::Value("ARLMKEY"));
  server->GoTop();
  for (auto _ : state) {
    server->Skip(1);
    // At the end of the order the walk starts again from the top.
    if (server->EoF()) server->GoTop();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkipInKeyOrder);

// As the program runs: deleted records hidden, so every step reads the record's flag.
void BM_SkipInKeyOrderHidingDeleted(benchmark::State& state) {
  // The same walk with deleted records hidden; the earlier setting is put back afterwards.
  bool hide = rt::SetDeleted(true);
  BM_SkipInKeyOrder(state);
  rt::SetDeleted(hide);
}
BENCHMARK(BM_SkipInKeyOrderHidingDeleted);

// A fresh index over the 100,000 parcels (the 26-byte parcel key): the build's time, and the
// file's size against the keys it holds.
void BM_CreateOrder(benchmark::State& state) {
  const Parcels& parcels = filled();
  const fs::path file = parcels.folder / "fresh.ntx";
  for (auto _ : state) {
    // Each iteration opens the filled table anew and builds fresh.ntx again.
    db::DbServer server(parcels.table, true, false);
    if (!server.CreateOrder(file.string(), "SWIS+UPPER(SBLKEY)")) state.SkipWithError("not built");
  }
  // The size is taken from the last build; bytes_per_key spreads it over the 100,000 keys.
  const auto bytes = static_cast<double>(fs::file_size(file));
  state.counters["index_bytes"] = bytes;
  state.counters["bytes_per_key"] = bytes / kRows;
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CreateOrder)->Unit(benchmark::kMillisecond);

// Key changes in a 100,000-row table with a unique key (CODE) and a logical one (ACTIVE: every
// other row true), so that some 50,000 records share each logical key.
struct Flags {
  fs::path folder = newFolder();
  std::string table = (folder / "flags.dbf").string();

  Flags() {
    db::DbServer::DBCreate(table, {{"CODE", 'C', 10, 0}, {"ACTIVE", 'L', 1, 0}});
    db::DbServer server(table, false, false);
    server.BeginBatch();
    // CODE runs from A000000001 to A000100000, and ACTIVE is true on the even rows, 50,000
    // records.
    for (int row = 1; row <= kRows; ++row) {
      server.Append();
      server.FieldPut("CODE", rt::Value(code('A', row)));
      server.FieldPut("ACTIVE", rt::Value(row % 2 == 0));
    }
    server.EndBatch();
    server.CreateOrder((folder / "code.ntx").string(), "CODE");
    server.CreateOrder((folder / "active.ntx").string(), "ACTIVE");
  }
  ~Flags() { fs::remove_all(folder); }

  static std::string code(char prefix, int row) {
    char text[16];
    // A prefix letter and nine digits, ten characters for the CODE field: code('B', 12) is
    // B000000012.
    std::snprintf(text, sizeof text, "%c%09d", prefix, row);
    return text;
  }
  std::unique_ptr<db::DbServer> open() const {
    auto server = std::make_unique<db::DbServer>(table, true, false);
    server->SetIndex((folder / "code.ntx").string());
    server->SetIndex((folder / "active.ntx").string());
    return server;
  }
};

Flags& flags() {
  static Flags table;
  return table;
}

constexpr int kChanges = 5000;

// The next of the records 2, 4, 6, ... spread over the table: each kind of change counts on its
// own, so that repeated runs change records that still hold their first values.
int32_t nextRecord(int64_t& changes) {
  // The step 2 * 7919 = 15,838 shares only the factor 2 with 100,000. So the sequence 2, 15,840,
  // 31,678, ... visits all 50,000 even records, from 2 up to 100,000, before repeating.
  return static_cast<int32_t>(2 + (changes++ * 2 * 7919) % kRows);
}

void BM_ChangeUniqueKey(benchmark::State& state) {
  // The counter is static, so later runs of this benchmark go on to new records; the new code uses
  // the already advanced counter, keeping each value distinct.
  static int64_t changes = 0;
  auto server = flags().open();
  for (auto _ : state) {
    server->GoTo(nextRecord(changes));
    server->FieldPut("CODE", rt::Value(Flags::code('B', static_cast<int>(changes))));
    server->Commit();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChangeUniqueKey)->Iterations(kChanges)->Unit(benchmark::kMicrosecond);

// Each way: true to false, then the same records back.
void BM_ChangeLogicalKey(benchmark::State& state) {
  static int64_t changes[2] = {0, 0};
  // Arg 0 sets ACTIVE false and runs first; Arg 1 then walks the same sequence of records with its
  // own counter and sets them true again.
  const bool to = state.range(0) != 0;
  auto server = flags().open();
  for (auto _ : state) {
    server->GoTo(nextRecord(changes[to]));
    server->FieldPut("ACTIVE", rt::Value(to));
    server->Commit();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChangeLogicalKey)
    ->ArgName("toTrue")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kChanges)
    ->Unit(benchmark::kMicrosecond);

// The longest walk among equal keys: an entry looked for among all 50,000 of its key, as for a
// record that another program moved to the end of its key's entries.
void BM_WalkAllEqualKeys(benchmark::State& state) {
  // Record 100,001 does not exist, so locate must walk every entry under the key "T" and fail.
  db::NtxIndex index(flags().folder / "active.ntx", true, true);
  for (auto _ : state)
    if (index.locate("T", kRows + 1)) state.SkipWithError("found an entry that is not there");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WalkAllEqualKeys)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
