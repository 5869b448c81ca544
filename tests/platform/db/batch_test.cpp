// Write batches: rows grouped under the file and index locks, written at the end of the batch
// through a rollback journal.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/journal.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

class Batch : public testing::Test {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(true);
    dir_ = root_.drive('c');
    table_ = (dir_ / "roll.dbf").string();
    dbtest::createRoll(dir_);
  }
  void TearDown() override { rt::SetDeleted(hide_); }
  std::string bytes() const { return dbtest::rollBytes(dir_); }
  test::TempRoot root_;
  fs::path dir_;
  std::string table_;
  bool hide_ = false;
};

// An index that ends 100 bytes past a page edge, as a file another program left may: a batch that
// gives it new pages (from the next page edge on) is written, in the checking build too, and the
// table's rows are found through every index.
TEST_F(Batch, AnIndexThatEndsInsideAPageTakesABatch) {
  {
    auto server = dbtest::openRoll(dir_);
    for (int i = 1; i <= 20; ++i) dbtest::appendRow(*server, i);
  }
  std::map<std::string, uintmax_t> sizes;
  for (const dbtest::IndexDef& index : dbtest::rollIndexes()) {
    const fs::path file = dir_ / index.file;
    ASSERT_EQ(fs::file_size(file) % 1024, 0u) << index.file;
    fs::resize_file(file, fs::file_size(file) + 100);
    sizes[index.file] = fs::file_size(file);
  }
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());
  for (int i = 21; i <= 300; ++i) dbtest::appendRow(*server, i);
  ASSERT_TRUE(server->EndBatch()) << server->Status().Description();
  server.reset();
  for (const auto& [file, size] : sizes) EXPECT_GT(fs::file_size(dir_ / file), size) << file;
  EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), 300);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

TEST_F(Batch, RowsAreWrittenAtTheEndAndSeenByAFreshOpen) {
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());
  EXPECT_TRUE(server->InBatch());
  for (int i = 1; i <= 500; ++i) dbtest::appendRow(*server, i);
  server->GoTo(7);
  ASSERT_TRUE(server->RLock(7));
  server->FieldPut("NAME", rt::Value("CHANGED"));
  server->Commit();
  server->Unlock();
  server->GoTo(9);
  server->Delete();
  {
    auto other = dbtest::openRoll(dir_);  // nothing is in the files yet
    EXPECT_EQ(other->RecCount(), 0);
  }
  ASSERT_TRUE(server->EndBatch());
  EXPECT_FALSE(server->InBatch());
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));

  auto fresh = dbtest::openRoll(dir_);
  EXPECT_EQ(fresh->RecCount(), 500);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
  fresh->SetOrder(rt::Value("NAME"));
  EXPECT_TRUE(fresh->Seek(rt::Value("CHANGED")));
  EXPECT_EQ(fresh->RecNo(), 7);
  fresh->SetOrder(rt::Value("KEY"));
  EXPECT_FALSE(fresh->Seek(rt::Value(dbtest::rowKey(9))));
  EXPECT_TRUE(fresh->Seek(rt::Value(dbtest::rowKey(500))));
  EXPECT_EQ(fresh->RecNo(), 500);
}

TEST_F(Batch, AbortedBatchWritesNothingAndReleasesItsLocks) {
  auto server = dbtest::openRoll(dir_);
  for (int i = 1; i <= 5; ++i) dbtest::appendRow(*server, i);
  server->Unlock();
  const std::string before = bytes();
  ASSERT_TRUE(server->BeginBatch());
  for (int i = 6; i <= 300; ++i) dbtest::appendRow(*server, i);
  server->GoTo(2);
  server->FieldPut("NAME", rt::Value("CHANGED"));
  server->Commit();
  server->GoTo(3);
  server->FieldPut("NAME", rt::Value("IN THE BUFFER"));
  server->AbortBatch();
  EXPECT_FALSE(server->InBatch());
  EXPECT_EQ(server->RecCount(), 5);
  EXPECT_EQ(bytes(), before);
  for (const char* file : {"roll.dbf", "name.ntx"}) {
    uint64_t offset = file[0] == 'r' ? dbtest::kLockBase + 1 : dbtest::kLockBase;
    dbtest::OtherProcess other([&] { return dbtest::rawLock(dir_ / file, offset, 1, F_WRLCK); });
    EXPECT_TRUE(other.held()) << file;
  }
  server->SetOrder(rt::Value("NAME"));
  EXPECT_FALSE(server->Seek(rt::Value("CHANGED")));
  EXPECT_FALSE(server->Seek(rt::Value("IN THE BUFFER")));
  ASSERT_TRUE(server->BeginBatch());  // the server goes on from the files
  dbtest::appendRow(*server, 6);
  ASSERT_TRUE(server->EndBatch());
  server.reset();
  EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), 6);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

// A look-up passes over a row flagged deleted, read as it stands: by the batch itself (staged,
// not yet written) and by another user since the row was last read.
TEST_F(Batch, ALookUpPassesOverRowsFlaggedDeletedInTheBatchAndByOthers) {
  dbtest::seedRoll(dir_, 50);
  auto server = dbtest::openRoll(dir_);
  server->SetOrder(rt::Value("KEY"));
  ASSERT_TRUE(server->Seek(rt::Value(dbtest::rowKey(40))));  // read before the other user
  ASSERT_TRUE(server->BeginBatch());
  server->GoTo(9);
  server->Delete();
  server->Commit();
  {
    auto other = dbtest::openRoll(dir_);
    other->GoTo(40);
    other->Delete();
    other->Commit();
  }
  for (int row : {9, 40}) EXPECT_FALSE(server->Seek(rt::Value(dbtest::rowKey(row)))) << row;
  ASSERT_TRUE(server->Seek(rt::Value(dbtest::rowKey(10))));
  EXPECT_EQ(server->RecNo(), 10);
  ASSERT_TRUE(server->EndBatch());
  server.reset();
  auto fresh = dbtest::openRoll(dir_);
  fresh->SetOrder(rt::Value("KEY"));
  for (int row : {9, 40}) EXPECT_FALSE(fresh->Seek(rt::Value(dbtest::rowKey(row)))) << row;
}

// A batch that takes the append lock before its look-ups holds it to its end, whether it
// appends or not: no other program appends between a look-up that finds a key missing and the
// append of that key.
TEST_F(Batch, TheAppendLockTakenBeforeTheLookUpsIsHeldToTheEnd) {
  auto appendsFree = [&] {
    dbtest::OtherProcess other(
        [&] { return dbtest::rawLock(dir_ / "roll.dbf", dbtest::kLockBase, 1, F_WRLCK); });
    return other.held();
  };
  auto server = dbtest::openRoll(dir_);
  server->SetOrder(rt::Value("KEY"));
  EXPECT_FALSE(server->LockAppends());  // outside a batch
  for (bool append : {true, false}) {
    ASSERT_TRUE(server->BeginBatch());
    ASSERT_TRUE(server->LockAppends());
    EXPECT_FALSE(appendsFree());
    if (!server->Seek(rt::Value(dbtest::rowKey(1))) && append) dbtest::appendRow(*server, 1);
    EXPECT_FALSE(appendsFree());
    ASSERT_TRUE(server->EndBatch());
    EXPECT_TRUE(appendsFree());
  }
  EXPECT_EQ(server->RecCount(), 1);
}

// The files cannot grow past a size limit: the batch is rolled back, and EndBatch says so.
TEST_F(Batch, EndBatchReportsABatchThatCannotBeWritten) {
  const std::string before = bytes();
  pid_t child = fork();
  if (child == 0) {
    auto server = dbtest::openRoll(dir_);
    if (!server->BeginBatch()) _exit(2);
    for (int i = 1; i <= 500; ++i) dbtest::appendRow(*server, i);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    if (server->EndBatch()) _exit(4);
    _exit(server->Status().Caption().find("File too large") == std::string::npos ? 5 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(bytes(), before);
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

// The byte-range lock entries the kernel holds on a file, as /proc/locks lists them. The list
// is global and other processes change it while it is read, which can show an entry twice or
// skip one: it is read until two readings agree, each entry once, without its ordinal.
std::set<std::string> lockEntries(const fs::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return {"no such file"};
  char inode[64];  // as /proc/locks names a file: major:minor:inode, the device in hex
  std::snprintf(inode, sizeof inode, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const auto reading = [&] {
    std::ifstream locks("/proc/locks");
    std::set<std::string> entries;
    for (std::string line; std::getline(locks, line);)
      if (line.find(inode) != std::string::npos && line.find("FLOCK") == std::string::npos &&
          line.find("->") == std::string::npos)
        entries.insert(line.substr(line.find(' ') + 1));
    return entries;
  };
  std::set<std::string> entries = reading();
  for (std::set<std::string> again; (again = reading()) != entries;) entries = std::move(again);
  return entries;
}

// Records a few apart that a batch changes are locked with those between and the next few, as
// one stretch of the kernel's lock list; a record held by another user stays out of it, and
// the change past it is locked on its own.
TEST_F(Batch, RecordsAFewApartAreLockedAsOneStretch) {
  dbtest::seedRoll(dir_, 80);
  const fs::path table = dir_ / "roll.dbf";
  dbtest::OtherProcess other(
      [&] { return dbtest::rawLock(table, dbtest::kLockBase + 61, 1, F_WRLCK); });
  ASSERT_TRUE(other.held());
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());
  for (int record : {10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 60, 62}) {
    server->GoTo(record);
    server->FieldPut("NAME", rt::Value("CHANGED " + std::to_string(record)));
    server->Commit();
  }
  const std::set<std::string> entries = lockEntries(table);
  std::string listed;
  for (const std::string& entry : entries) listed += entry + "\n";
  EXPECT_EQ(entries.size(), 1 + 1 + 1) << listed;  // 10..60, 62 and the other's 61
  auto freeElsewhere = [&](uint64_t record) {
    dbtest::OtherProcess probe(
        [&] { return dbtest::rawLock(table, dbtest::kLockBase + record, 1, F_WRLCK); });
    return probe.held();
  };
  for (uint64_t record : {10, 11, 46, 60, 62}) EXPECT_FALSE(freeElsewhere(record)) << record;
  for (uint64_t record : {9, 63, 80}) EXPECT_TRUE(freeElsewhere(record)) << record;
  ASSERT_TRUE(server->EndBatch());
  for (uint64_t record : {11, 46, 62}) EXPECT_TRUE(freeElsewhere(record)) << record;
  auto fresh = dbtest::openRoll(dir_);
  for (int record : {10, 30, 60, 62}) {
    fresh->GoTo(record);
    EXPECT_EQ(rt::Trim(fresh->FieldGet("NAME").string()), "CHANGED " + std::to_string(record));
  }
  fresh->GoTo(11);
  EXPECT_EQ(fresh->FieldGet("NAME").string().find("CHANGED"), std::string::npos);
}

// A batch's appends lock the records they add, a few ahead at a time; another user's lock on a
// record number past them does not stop them.
TEST_F(Batch, AppendsLockTheirRecordsNotThoseFarAhead) {
  dbtest::seedRoll(dir_, 20);
  const fs::path table = dir_ / "roll.dbf";
  dbtest::OtherProcess other(
      [&] { return dbtest::rawLock(table, dbtest::kLockBase + 20 + 60, 1, F_WRLCK); });
  ASSERT_TRUE(other.held());
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());
  for (int i = 21; i <= 50; ++i) ASSERT_TRUE(server->Append()) << i;
  auto freeElsewhere = [&](uint64_t record) {
    dbtest::OtherProcess probe(
        [&] { return dbtest::rawLock(table, dbtest::kLockBase + record, 1, F_WRLCK); });
    return probe.held();
  };
  for (uint64_t record : {21, 35, 50}) EXPECT_FALSE(freeElsewhere(record)) << record;
  EXPECT_TRUE(freeElsewhere(20 + 40));
  ASSERT_TRUE(server->EndBatch());
  EXPECT_EQ(server->RecCount(), 50);
}

// The writes to the files, by file name: where each lands and what it writes.
class Writes : public db::Storage {
 public:
  struct Write {
    uint64_t offset;
    std::string bytes;
  };
  std::map<std::string, std::vector<Write>> to;
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    const iovec piece{const_cast<void*>(data), size};
    note(fd, offset, &piece, 1);
    return Storage::pwrite(fd, data, size, offset);
  }
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    note(fd, offset, pieces, count);
    return Storage::pwritev(fd, pieces, count, offset);
  }

 private:
  void note(int fd, off_t offset, const iovec* pieces, int count) {
    std::error_code error;
    const fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    Write& write =
        to[file.filename().string()].emplace_back(Write{static_cast<uint64_t>(offset), {}});
    for (int i = 0; i < count; ++i)
      write.bytes.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
  }
};

// Of a record a batch changes only the bytes that change are written and journaled (other
// programs write a record whole, so recovery tells their write from the batch's as well);
// records side by side go in one write, and one written back unchanged is not written at all.
TEST_F(Batch, OnlyTheBytesARecordChangesAreWrittenAndJournaled) {
  dbtest::seedRoll(dir_, 3);
  auto server = dbtest::openRoll(dir_);
  auto fieldN = [&](int record) {  // after the flag, KEY and NAME
    return static_cast<uint64_t>(server->HeaderSize() + (record - 1) * server->RecSize() + 31);
  };
  ASSERT_TRUE(server->BeginBatch());
  for (int record : {1, 2}) {
    server->GoTo(record);
    server->FieldPut("N", rt::Value(7 + record));
    server->Commit();
  }
  server->GoTo(3);
  server->FieldPut("NAME", server->FieldGet("NAME"));
  server->Commit();
  Writes writes;
  {
    dbtest::UseStorage use(writes);
    ASSERT_TRUE(server->EndBatch());
  }
  const std::vector<Writes::Write>& table = writes.to["roll.dbf"];
  ASSERT_EQ(table.size(), 1u);
  EXPECT_GE(table[0].offset, fieldN(1));
  EXPECT_GT(table[0].offset + table[0].bytes.size(), fieldN(2));
  EXPECT_LE(table[0].offset + table[0].bytes.size(), fieldN(2) + 8);
  std::string written;
  for (const Writes::Write& w : writes.to["roll.jnl.new"]) written += w.bytes;
  const std::optional<db::Journal> j = db::decodeJournal(written);
  ASSERT_TRUE(j);
  std::vector<uint64_t> tableRegions;
  for (const db::JournalRegion& region : j->regions) {
    if (region.file != 0) continue;  // the table's
    tableRegions.push_back(region.offset);
    EXPECT_LE(region.length, 8u);
  }
  ASSERT_EQ(tableRegions.size(), 2u);
  EXPECT_GE(tableRegions[0], fieldN(1));
  EXPECT_GE(tableRegions[1], fieldN(2));
  server.reset();
  auto fresh = dbtest::openRoll(dir_);
  for (int record : {1, 2}) {
    fresh->GoTo(record);
    EXPECT_EQ(fresh->FieldGet("N").integer(), 7 + record);
    EXPECT_EQ(rt::Trim(fresh->FieldGet("KEY").string()), dbtest::rowKey(record));
  }
  fresh.reset();
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

// A batch never committed is undone by Close, by the destructor and by a scoped batch.
// A batch left open is dropped: nothing it staged is written (nothing needs undoing).
TEST_F(Batch, ABatchLeftOpenIsDropped) {
  const std::string before = bytes();
  const std::vector<std::function<void(std::unique_ptr<db::DbServer>&)>> leave = {
      [](auto& server) {
        EXPECT_FALSE(server->Close());
        EXPECT_NE(server->Status().Caption().find("dropped"), std::string::npos);
      },
      [](auto& server) { server.reset(); },
  };
  for (const auto& end : leave) {
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->BeginBatch());
    for (int i = 1; i <= 50; ++i) dbtest::appendRow(*server, i);
    end(server);
    EXPECT_EQ(bytes(), before);
  }
  auto server = dbtest::openRoll(dir_);
  {
    dbtest::ScopedBatch batch(*server);
    ASSERT_TRUE(batch.open());
    dbtest::appendRow(*server, 1);
  }
  EXPECT_FALSE(server->InBatch());
  EXPECT_EQ(bytes(), before);
  {
    dbtest::ScopedBatch batch(*server);
    dbtest::appendRow(*server, 1);
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(server->RecCount(), 1);
  server.reset();
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

}  // namespace

// A table opened by a bare file name, by "./" and by its full path ends its batches; the rows
// are written, and a memo file named in capitals beside it is found.
TEST_F(Batch, EndsWhateverFormTheTablesPathTakes) {
  struct WorkingFolder {
    explicit WorkingFolder(const fs::path& folder) : saved(fs::current_path()) {
      fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(saved); }
    fs::path saved;
  } cwd(dir_);
  db::DbServer::DBCreate((dir_ / "notes.dbf").string(),
                         std::vector<db::FieldInfo>{{"TEXT", 'M', 10, 0}});
  fs::rename(dir_ / "notes.dbt", dir_ / "NOTES.DBT");
  int rows = 0;
  for (const std::string& folder : std::vector<std::string>{"", "./", dir_.string() + "/"}) {
    SCOPED_TRACE(folder);
    db::DbServer server(folder + "roll.dbf", true, false);
    ASSERT_TRUE(server.Used());
    for (const auto& d : dbtest::rollIndexes()) ASSERT_TRUE(server.SetIndex(d.file));
    ASSERT_TRUE(server.BeginBatch());
    dbtest::appendRow(server, ++rows);
    EXPECT_TRUE(server.EndBatch()) << server.Status().Caption();
    EXPECT_EQ(server.RecCount(), rows);
    db::DbServer notes(folder + "notes.dbf", true, false);
    ASSERT_TRUE(notes.Used()) << notes.Status().Caption();
    ASSERT_TRUE(notes.BeginBatch());
    notes.Append();
    notes.FieldPut("TEXT", rt::Value("in " + folder));
    EXPECT_TRUE(notes.EndBatch()) << notes.Status().Caption();
    EXPECT_EQ(notes.FieldGet("TEXT").string(), "in " + folder);
  }
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}
