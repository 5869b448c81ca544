// File operations that fail: an append, a commit, the undoing of a failed commit, a short
// read. Nothing is half written, no lock is kept or lost, the error is reported.
#include <gtest/gtest.h>
#include <sys/uio.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/paths.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using dbtest::Call;
using dbtest::FaultyStorage;
using dbtest::kLockBase;
using dbtest::UseStorage;

class StorageFault : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.drive('c');
    dbtest::seedRoll(dir_, 20);
  }
  std::string bytes() const { return dbtest::rollBytes(dir_); }
  // Whether another program can take the header lock and the lock of record 21.
  bool appendLocksFree() const {
    dbtest::OtherProcess other([&] {
      return dbtest::rawLock(dir_ / "roll.dbf", kLockBase, 1, F_WRLCK) &&
             dbtest::rawLock(dir_ / "roll.dbf", kLockBase + 21, 1, F_WRLCK);
    });
    return other.held();
  }
  // Appends with the n-th write to the table failing: the record's bytes (1) or the header's
  // count (2).
  void failAppendAt(int write) {
    auto server = dbtest::openRoll(dir_);
    {
      FaultyStorage failing(Call::Write, write, "roll.dbf");
      UseStorage use(failing);
      EXPECT_THROW(server->Append(), rt::RuntimeError);
      EXPECT_EQ(failing.failures(), 1);
    }
    EXPECT_TRUE(appendLocksFree());
    EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), 20);
    dbtest::appendRow(*server, 21);  // the server goes on from the file
    server->Unlock();
    EXPECT_EQ(server->RecCount(), 21);
    server.reset();
    EXPECT_EQ(dbtest::checkIndexes(dir_), "");
  }
  test::TempRoot root_;
  fs::path dir_;
};

TEST_F(StorageFault, AFailedAppendKeepsNoLockAndNoRow) {
  failAppendAt(1);
}

TEST_F(StorageFault, AFailedHeaderWriteKeepsNoLockAndNoRow) {
  failAppendAt(2);
}

struct Failing {
  const char* name;
  Call call;
  const char* file;
};

void PrintTo(const Failing& failing, std::ostream* out) {
  *out << failing.name;
}

class FailedCommit : public StorageFault, public testing::WithParamInterface<Failing> {};

// A commit that fails at any step leaves the files as before the batch, no journal, and the
// server able to write the next batch.
TEST_P(FailedCommit, LeavesTheFilesAsBefore) {
  auto server = dbtest::openRoll(dir_);
  const std::string before = bytes();
  ASSERT_TRUE(server->BeginBatch());
  for (int i = 21; i <= 120; ++i) dbtest::appendRow(*server, i);
  server->GoTo(3);
  server->FieldPut("NAME", rt::Value("CHANGED"));
  server->Commit();
  {
    FaultyStorage failing(GetParam().call, 1, GetParam().file);
    UseStorage use(failing);
    EXPECT_FALSE(server->EndBatch());
    EXPECT_EQ(failing.failures(), 1);
  }
  EXPECT_FALSE(server->InBatch());
  EXPECT_EQ(bytes(), before);
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
  ASSERT_TRUE(server->BeginBatch());
  dbtest::appendRow(*server, 21);
  ASSERT_TRUE(server->EndBatch()) << server->Status().Description();
  server.reset();
  EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), 21);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedCommit,
                         testing::Values(Failing{"JournalWrite", Call::Write, "roll.jnl.new"},
                                         Failing{"JournalSync", Call::Sync, "roll.jnl"},
                                         Failing{"JournalRename", Call::Rename, "roll.jnl"},
                                         Failing{"FolderSync", Call::SyncFolder, ""},
                                         Failing{"TableWrite", Call::Write, "roll.dbf"},
                                         Failing{"IndexWrite", Call::Write, "name.ntx"},
                                         Failing{"TableSync", Call::Sync, "roll.dbf"},
                                         Failing{"IndexSync", Call::Sync, "amount.ntx"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The commit fails and so does putting the index back: the server refuses to write further,
// the journal stays, and the next open rolls the batch back.
TEST_F(StorageFault, AFailedUndoLeavesTheJournalForTheNextOpen) {
  auto server = dbtest::openRoll(dir_);
  const std::string before = bytes();
  ASSERT_TRUE(server->BeginBatch());
  for (int i = 21; i <= 120; ++i) dbtest::appendRow(*server, i);
  {
    FaultyStorage failing(Call::Write, 1, "name.ntx", true);
    UseStorage use(failing);
    EXPECT_FALSE(server->EndBatch());
    EXPECT_GE(failing.failures(), 2);
  }
  EXPECT_NE(server->Status().Description().find("could not be undone"), std::string::npos)
      << server->Status().Description();
  EXPECT_TRUE(fs::exists(dir_ / "roll.jnl"));
  EXPECT_FALSE(server->BeginBatch());
  server->GoTo(1);
  EXPECT_THROW(server->FieldPut("NAME", rt::Value("NO")), rt::RuntimeError);
  server.reset();
  auto reopened = dbtest::openRoll(dir_);
  ASSERT_TRUE(reopened->Used()) << reopened->Status().Description();
  reopened.reset();
  EXPECT_EQ(bytes(), before);
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
}

// The folder's sync after the journal's removal fails: the batch is committed (its journal gone,
// its rows on disk), so EndBatch answers true and tells the failure as a warning, which the
// error log keeps; the next batch is written.
TEST_F(StorageFault, AFailureAfterTheCommitPointLeavesTheBatchWritten) {
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());
  for (int i = 21; i <= 30; ++i) dbtest::appendRow(*server, i);
  {
    FaultyStorage failing(Call::SyncFolder, 2);  // the journal's, then the removal's
    UseStorage use(failing);
    EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
    EXPECT_EQ(failing.failures(), 1);
  }
  const rt::Error& told = server->LastError();
  EXPECT_EQ(told.severity, rt::Severity::Warning);
  EXPECT_TRUE(
      told.description.starts_with("Batch written, but the removal of its journal not "
                                   "synced"))
      << told.description;
  EXPECT_NE(test::readFile(rt::hostPath(rt::ErrorLogPath())).find(told.description),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
  ASSERT_TRUE(server->BeginBatch());
  dbtest::appendRow(*server, 31);
  EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
  server.reset();
  EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), 31);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

// The journal's removal refused once the batch's files are written and synced: the batch is
// written (EndBatch true, the warning keeps the system's code), the server's view counts its rows
// (exclusive or shared), and the next batch removes the journal first; or, the server gone, the
// next open does.
TEST_F(StorageFault, AJournalNotRemovedLeavesTheBatchWritten) {
  for (const bool shared : {false, true}) {
    for (const bool nextBatch : {true, false}) {
      SCOPED_TRACE(std::string(shared ? "shared" : "exclusive") +
                   (nextBatch ? ", batch" : ", open"));
      dbtest::seedRoll(dir_, 20);
      auto server = dbtest::openRoll(dir_, shared);
      ASSERT_TRUE(server->BeginBatch());
      for (int i = 21; i <= 30; ++i) dbtest::appendRow(*server, i);
      {
        FaultyStorage failing(Call::Unlink, 1, "roll.jnl", false, EACCES);
        UseStorage use(failing);
        EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
        EXPECT_EQ(failing.failures(), 1);
      }
      EXPECT_EQ(server->LastError().severity, rt::Severity::Warning);
      EXPECT_EQ(server->LastError().osCode, EACCES);
      EXPECT_EQ(server->RecCount(), 30);
      EXPECT_TRUE(fs::exists(dir_ / "roll.jnl"));
      if (nextBatch) {
        ASSERT_TRUE(server->BeginBatch()) << server->Status().Description();
        EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
        dbtest::appendRow(*server, 31);
        EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
        EXPECT_EQ(server->RecCount(), 31);
      }
      server.reset();
      EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), nextBatch ? 31 : 30);
      EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
      EXPECT_EQ(dbtest::checkIndexes(dir_), "");
    }
  }
}

// A write of the table fails and the journal's removal after the undo is refused: the batch is
// not written, its files are put back, and nothing failed beyond it: the next batch removes the
// journal and is written.
class RemovalRefusedAfterTheUndo : public FaultyStorage {
 public:
  RemovalRefusedAfterTheUndo() : FaultyStorage(Call::Write, 1, "roll.dbf") {}
  int unlink(const fs::path& path) override {
    if (path.filename() == "roll.jnl" && !refused_) {
      refused_ = true;
      errno = EACCES;
      return -1;
    }
    return FaultyStorage::unlink(path);
  }

 private:
  bool refused_ = false;
};

TEST_F(StorageFault, AnUndoneBatchWhoseJournalStaysIsNoFailure) {
  auto server = dbtest::openRoll(dir_);
  const std::string before = bytes();
  ASSERT_TRUE(server->BeginBatch());
  for (int i = 21; i <= 30; ++i) dbtest::appendRow(*server, i);
  {
    RemovalRefusedAfterTheUndo failing;
    UseStorage use(failing);
    EXPECT_FALSE(server->EndBatch());
  }
  EXPECT_EQ(server->LastError().osCode, EIO);
  EXPECT_EQ(server->Status().Description().find("could not be undone"), std::string::npos)
      << server->Status().Description();
  EXPECT_EQ(bytes(), before);
  ASSERT_TRUE(server->BeginBatch()) << server->Status().Description();
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
  dbtest::appendRow(*server, 21);
  EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
  server.reset();
  EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), 21);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

// A short read of an index page is a clear error, never a wrong answer or a crash.
TEST_F(StorageFault, AShortReadOfAnIndexPageIsAnError) {
  auto server = dbtest::openRoll(dir_);
  FaultyStorage failing(Call::Read, 1, "key.ntx", true);
  UseStorage use(failing);
  try {
    server->SetOrder(rt::Value("KEY"));
    server->Seek(rt::Value(dbtest::rowKey(7)));
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_CORRUPTION);
  }
}

}  // namespace

// Refuses the second write to the table (its first stretch of appended rows written, so that the
// file ends inside a page, between the batch's sizes) and every cut of a file: the failed batch's
// undo cannot cut the table back, and its journal stays.
class SecondTableWriteRefused : public db::Storage {
 public:
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    if (FaultyStorage::pathOf(fd).filename() == "roll.dbf" && ++writes_ == 2) return refuse();
    return Storage::pwritev(fd, pieces, count, offset);
  }
  int ftruncate(int, off_t) override { return refuse(); }

 private:
  static int refuse() {
    errno = EIO;
    return -1;
  }
  int writes_ = 0;
};

// The batch appends more rows than one system call writes; the second write refused leaves the
// table a stretch of the batch's rows past its old end, cut inside a page. The next open finds
// the batch's own writes there: it rolls the batch back and sets nothing aside.
TEST_F(StorageFault, ABatchCutInsideAPageByARefusedWriteIsRolledBack) {
  const std::string before = bytes();
  const uintmax_t size = fs::file_size(dir_ / "roll.dbf");
  {
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->BeginBatch());
    for (int i = 1; i <= IOV_MAX + 100; ++i) dbtest::appendRow(*server, 100 + i);
    SecondTableWriteRefused refusing;
    UseStorage use(refusing);
    EXPECT_FALSE(server->EndBatch());
  }
  ASSERT_TRUE(fs::exists(dir_ / "roll.jnl"));
  const uintmax_t cut = fs::file_size(dir_ / "roll.dbf");
  ASSERT_GT(cut, size);
  ASSERT_NE(cut % 4096, 0u) << "the table ends inside a page";
  {
    db::DbServer open((dir_ / "roll.dbf").string(), true, false);
    ASSERT_TRUE(open.Used()) << open.Status().Description();
  }
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl.kept"));
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}
