/*
 * Gives the merge tests a drive with the tax data folder, fresh live tables in `data` and empty
 * archive copies in `work`, and helpers around them. Tests add rows to either side with `addLive`
 * or `addCopy`, then run `merge` under a fixed clock. They check the result through `liveRows` and
 * `liveTable`, or through `expectIndexesCurrent`, which rebuilds each index on a copy and
 * compares. The constructor changes the deleted switch and the lock wait bound, and the destructor
 * restores both. `mergeEndedAt` runs one merge in a forked child under a faulting storage layer.
 */
#include "tests/merge/merge_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/storage.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"
#include "tables/core/data_location.h"
#include "tables/core/table_server.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/tables/table_files.h"

namespace test {
namespace {

// Walks the controlling order, deleted records included, and gives the record numbers.
std::vector<int32_t> walk(db::DbServer& server) {
  std::vector<int32_t> records;
  // Goes by the controlling order, not by record number, so two servers whose orders sort alike
  // give the same list.
  for (server.GoTop(); !server.EoF(); server.Skip(1)) records.push_back(server.RecNo());
  return records;
}

// Sets the deleted switch to false for its scope and restores the previous value on leaving, even
// when an ASSERT returns early.
class ShowDeleted {
 public:
  ShowDeleted() : old_(rt::SetDeleted(false)) {}
  ~ShowDeleted() { rt::SetDeleted(old_); }

 private:
  bool old_;
};

}  // namespace

std::string parcelKey(int parcel) {
  // Pads to 26 characters: parcel 7 gives "123456P7" followed by 18 spaces.
  return rt::PadR("123456P" + std::to_string(parcel), 26);
}

std::string billKey(int parcel, std::string_view year, std::string_view code) {
  // Year and code follow the padded key, so billKey(100, "2015") begins with the 26-character key
  // of parcel 100 and then "2015".
  return parcelKey(parcel) + std::string(year) + std::string(code);
}

// Other users' locks are waited for briefly.
MergeFixture::MergeFixture()
    : hideDeleted_(rt::SetDeleted(true)),
      waitBound_(db::SetLockWaitBound(std::chrono::milliseconds(100))) {
  std::filesystem::create_directories(root.drive('c') / "Taxes" / "Merge" / "Tmp");
  root.write(root.drive('c') / "Windows" / "Dulex.ini",
             "[Directories]\r\nTaxData=C:\\Taxes\\\r\n[DataDrivers]\r\nTaxData=DBFNTX\r\n");
  tables::ResetDataLocation();
  CreateExchangeTableFiles(data, true);
  // Each exchange table gets a copy with its live schema in `work`, under the merge archive name
  // that `copyFile` also builds.
  for (const tables::ExchangeTable& table : tables::ExchangeTables())
    CreateTableFiles(table.live, work, false,
                     tables::ArchiveFileName(table, tables::ArchiveFileUse::Merge));
}

MergeFixture::~MergeFixture() {
  tables::ResetDataLocation();
  rt::SetDeleted(hideDeleted_);
  db::SetLockWaitBound(waitBound_);
}

const tables::TableSchema& MergeFixture::schema(Exchange table) {
  return tables::ExchangeTableOf(table).live;
}

std::string MergeFixture::liveFile(Exchange table) const {
  return data + std::string(schema(table).fileName);
}

std::string MergeFixture::copyFile(Exchange table) const {
  return work +
         tables::ArchiveFileName(tables::ExchangeTableOf(table), tables::ArchiveFileUse::Merge);
}

void MergeFixture::addLive(Exchange table, const Row& row, bool deleted) {
  add(table, liveFile(table), {row}, deleted);
}

void MergeFixture::addCopy(Exchange table, const Row& row, bool deleted) {
  add(table, copyFile(table), {row}, deleted);
}

void MergeFixture::addLive(Exchange table, const std::vector<Row>& rows) {
  add(table, liveFile(table), rows, false);
}

void MergeFixture::addCopy(Exchange table, const std::vector<Row>& rows) {
  add(table, copyFile(table), rows, false);
}

void MergeFixture::add(Exchange table, const std::string& file, const std::vector<Row>& rows,
                       bool deleted) {
  // An ASSERT failing here leaves only `add`; the calling test goes on to its next step.
  tables::TableServer server(schema(table), file, false, false);
  ASSERT_TRUE(server.Used()) << file;
  for (const Row& row : rows) {
    ASSERT_TRUE(server.Append());
    for (const auto& [column, value] : row) server.Put(column, value);
    if (deleted) server.Delete();
  }
  // All rows go in under one commit; with `deleted` each row is deleted right after its columns
  // are put.
  server.Commit();
  server.Close();
}

std::vector<std::string> MergeFixture::liveRows(Exchange table,
                                                const std::vector<std::string>& columns) const {
  ShowDeleted all;
  db::DbServer server(liveFile(table), true, true);
  std::vector<std::string> rows;
  // Reads in record-number order with deleted rows shown, marking them with "*". Columns {"DESC1",
  // "PENALTY", "TRN"} give, for example, "LIVE|0.00|C", each value trimmed.
  for (int32_t record = 1; record <= server.RecCount(); ++record) {
    server.GoTo(record);
    std::string row = server.Deleted() ? "*" : "";
    for (const std::string& column : columns)
      row += (&column == &columns.front() ? "" : "|") +
             rt::AllTrim(rt::AsString(server.FieldGet(column)));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> MergeFixture::liveTable(Exchange table) const {
  std::vector<std::string> columns;
  for (const tables::ColumnDef& column : schema(table).columns) columns.emplace_back(column.name);
  return liveRows(table, columns);
}

void MergeFixture::expectIndexesCurrent(Exchange table) const {
  ShowDeleted all;
  const std::string check = "C:\\Check\\";
  std::filesystem::create_directories(root.drive('c') / "Check");
  ASSERT_TRUE(rt::FileCopy(liveFile(table), check + "t.dbf"));
  // For each index, the live table is opened with that index as order 1, and a fresh order with
  // the same key is built on the copied t.dbf. Any difference between the two walks means the live
  // index no longer matches the rows.
  for (const tables::IndexDef& index : schema(table).indexes) {
    db::DbServer live(liveFile(table), true, true);
    ASSERT_TRUE(live.Used()) << live.Status().Description();
    ASSERT_TRUE(live.SetIndex(data + std::string(index.file))) << live.Status().Description();
    live.SetOrder(1);
    db::DbServer fresh(check + "t.dbf", false, false);
    ASSERT_TRUE(fresh.CreateOrder(check + "t.ntx", index.key));
    EXPECT_EQ(walk(live), walk(fresh)) << index.file;
  }
}

int MergeFixture::mergeEndedAt(const std::string& journal, int at, bool powerCut, unsigned keep) {
  // Made before the fork, so the parent can read the count the child stores.
  const dbtest::SharedCount calls;
  const pid_t child = fork();
  if (child == 0) {
    dbtest::PowerCut cut(rt::hostPath(data), at, powerCut, journal, keep);
    db::SetStorage(&cut);
    const merge::MergeOutcome outcome = merge();
    *calls = cut.calls();
    // Exit code 3 means merged and 1 means stopped. The parent expects neither a stop nor a death
    // by signal, and returns the storage call count only when the merge ended merged; otherwise it
    // returns 0.
    _exit(outcome == merge::MergeOutcome::Merged ? 3 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 1) << "the merge did not end well";
  return WIFEXITED(status) && WEXITSTATUS(status) == 3 ? *calls : 0;
}

merge::MergeOutcome MergeFixture::merge() {
  // The clock returns `today` only while this scope lasts; `written` takes the engine's record of
  // what each pass wrote.
  FixedClock clock([this] { return today; });
  merge::MergeEngine engine(view, work);
  const merge::MergeOutcome outcome = engine.DoMerge();
  written = engine.Written();
  return outcome;
}

}  // namespace test
