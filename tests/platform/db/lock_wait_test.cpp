// Another program holds a lock of the shared scheme: every wait for it ends within the bound
// and nothing is written past it. Share modes by the one-byte lock at 0x7FFFFFFF, both ways.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/db/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::milliseconds(300);
using dbtest::kLockBase;
using dbtest::OtherProcess;
using dbtest::rawLock;

class LockWait : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = db::SetLockWaitBound(kBound);
    dir_ = root_.drive('c');
    dbtest::seedRoll(dir_, 20);
  }
  void TearDown() override {
    db::SetLockWaitBound(saved_);
    rt::NetErr(false);
  }
  std::string bytes() const { return dbtest::rollBytes(dir_); }
  // Runs a refused operation: it ends after the bound, not long after, and changed no file.
  void expectRefusedWithinBound(const std::function<void()>& attempt, const char* what) {
    std::string before = bytes();
    auto start = Clock::now();
    attempt();
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, kBound * 9 / 10) << what;
    EXPECT_LT(waited, kBound + std::chrono::seconds(3)) << what;
    EXPECT_EQ(bytes(), before) << what << ": written past the lock";
  }
  test::TempRoot root_;
  fs::path dir_;
  std::chrono::milliseconds saved_{};
};

// A change refused by another program's lock: EG_LOCK that allows retry and default.
void expectLockError(const std::function<void()>& change) {
  try {
    change();
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_LOCK);
    EXPECT_TRUE(e.error().canRetry);
  }
}

TEST_F(LockWait, FileLockHeldElsewhere) {
  OtherProcess other([&] { return rawLock(dir_ / "roll.dbf", kLockBase + 1, kLockBase, F_WRLCK); });
  ASSERT_TRUE(other.held());
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());  // a batch locks what it changes, never the whole file
  expectRefusedWithinBound(
      [&] {
        rt::NetErr(false);
        EXPECT_FALSE(server->Append());
        EXPECT_TRUE(rt::NetErr());
        EXPECT_TRUE(server->EndBatch());
      },
      "append in a batch");
  expectRefusedWithinBound([&] { EXPECT_FALSE(server->Append()); }, "append");
  server->GoTo(3);
  expectRefusedWithinBound(
      [&] {
        expectLockError([&] { server->FieldPut("NAME", rt::Value("LOST")); });
        server->Commit();
      },
      "automatic record lock");
  EXPECT_NE(server->FieldGet("NAME").string().substr(0, 4), "LOST");
}

// Another program's lock on record 5: a batch changes record 6 as if it were not there, and
// stops at record 5 after the bound.
TEST_F(LockWait, RecordLockHeldElsewhere) {
  OtherProcess other([&] { return rawLock(dir_ / "roll.dbf", kLockBase + 5, 1, F_WRLCK); });
  ASSERT_TRUE(other.held());
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());
  server->GoTo(6);
  server->FieldPut("NAME", rt::Value("SIX"));
  server->Commit();
  dbtest::appendRow(*server, 21);
  ASSERT_TRUE(server->EndBatch());
  EXPECT_TRUE(rawLock(dir_ / "roll.dbf", kLockBase + 6, 1, F_WRLCK));  // released at the end
  EXPECT_EQ(server->RecCount(), 21);
  ASSERT_TRUE(server->BeginBatch());
  server->GoTo(5);
  expectRefusedWithinBound(
      [&] {
        expectLockError([&] { server->Delete(); });
        server->AbortBatch();
      },
      "delete in a batch");
  EXPECT_FALSE(server->Deleted());
  server->GoTo(5);
  expectRefusedWithinBound(
      [&] {
        EXPECT_THROW(server->Delete(), rt::RuntimeError);
        server->Commit();
      },
      "delete");
  EXPECT_FALSE(server->Deleted());
}

TEST_F(LockWait, AppendLockHeldElsewhere) {
  OtherProcess other([&] { return rawLock(dir_ / "roll.dbf", kLockBase, 1, F_WRLCK); });
  ASSERT_TRUE(other.held());
  auto server = dbtest::openRoll(dir_);
  expectRefusedWithinBound([&] { EXPECT_FALSE(server->Append()); }, "append");
  ASSERT_TRUE(server->BeginBatch());  // a batch needs the append lock only to append
  expectRefusedWithinBound([&] { EXPECT_FALSE(server->Append()); }, "append in a batch");
  EXPECT_TRUE(server->EndBatch());
  EXPECT_EQ(server->RecCount(), 20);
}

// Another program's lock on name.ntx refuses a change of a name, in a batch or not; a change
// that leaves the names as they are goes through.
TEST_F(LockWait, IndexLockHeldElsewhere) {
  OtherProcess other([&] { return rawLock(dir_ / "name.ntx", kLockBase, 1, F_WRLCK); });
  ASSERT_TRUE(other.held());
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->BeginBatch());
  server->GoTo(3);
  server->FieldPut("N", rt::Value(333));
  server->Commit();
  ASSERT_TRUE(server->EndBatch());
  ASSERT_TRUE(server->BeginBatch());
  server->GoTo(2);
  server->FieldPut("NAME", rt::Value("NEW NAME"));
  expectRefusedWithinBound(
      [&] {
        try {
          server->Commit();
          ADD_FAILURE() << "no error";
        } catch (const rt::RuntimeError& e) {
          EXPECT_NE(e.error().fileName.find("name.ntx"), std::string::npos);
        }
        server->AbortBatch();
      },
      "commit of a changed key in a batch");
  server->GoTo(2);
  ASSERT_TRUE(server->LockCurrentRecord());
  server->FieldPut("NAME", rt::Value("NEW NAME"));
  expectRefusedWithinBound([&] { EXPECT_THROW(server->Commit(), rt::RuntimeError); },
                           "commit of a changed key");
}

TEST_F(LockWait, ShareModesBothWays) {
  {
    OtherProcess shared([&] { return rawLock(dir_ / "roll.dbf", 0x7FFFFFFF, 1, F_RDLCK); });
    ASSERT_TRUE(shared.held());
    rt::NetErr(false);
    db::DbServer exclusive((dir_ / "roll.dbf").string(), false, false);
    EXPECT_FALSE(exclusive.Used());
    EXPECT_TRUE(rt::NetErr());
    EXPECT_TRUE(db::DbServer((dir_ / "roll.dbf").string(), true, false).Used());
  }
  {
    OtherProcess exclusive([&] { return rawLock(dir_ / "roll.dbf", 0x7FFFFFFF, 1, F_WRLCK); });
    ASSERT_TRUE(exclusive.held());
    rt::NetErr(false);
    db::DbServer shared((dir_ / "roll.dbf").string(), true, false);
    EXPECT_FALSE(shared.Used());
    EXPECT_TRUE(rt::NetErr());
  }
  // The reverse: while we hold the table, the other program's opens see it.
  auto ours = dbtest::openRoll(dir_, false);
  ASSERT_TRUE(ours->Used());
  OtherProcess sharedOpen([&] { return rawLock(dir_ / "roll.dbf", 0x7FFFFFFF, 1, F_RDLCK); });
  EXPECT_FALSE(sharedOpen.held());
  OtherProcess reindex([&] { return rawLock(dir_ / "key.ntx", 0x7FFFFFFF, 1, F_WRLCK); });
  EXPECT_FALSE(reindex.held());
}

}  // namespace
