// Another program holds a lock of the shared scheme: every wait for it ends within the bound
// and nothing is written past it. Open modes by flock marks, both ways.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/peer_process.h"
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
  // Runs a refused operation: it ends after the bound, not a minute after, and changed no file.
  void expectRefusedWithinBound(const std::function<void()>& attempt, const char* what) {
    std::string before = bytes();
    auto start = Clock::now();
    attempt();
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, kBound * 9 / 10) << what;
    EXPECT_LT(waited, kBound + std::chrono::minutes(1)) << what;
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

// Opens are marked as the other programs mark theirs: flock on the whole file, shared or
// exclusive, on the table, its indexes and its memo file; a refused mark fails the open with
// NetErr and says which file.
TEST_F(LockWait, OpenModesBothWays) {
  db::DbServer::DBCreate((dir_ / "notes.dbf").string(),
                         std::vector<db::FieldInfo>{{"TEXT", 'M', 10, 0}});
  struct Case {
    const char* file;  // that the peer opens
    const char* theirs;
    bool sharedOpens, exclusiveOpens;  // ours, as a table server with its indexes
  };
  const Case cases[] = {{"roll.dbf", "shared", true, false},
                        {"roll.dbf", "exclusive", false, false},
                        {"name.ntx", "shared", true, false},
                        {"name.ntx", "exclusive", false, false},
                        {"notes.dbt", "exclusive", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.theirs);
    test::Peer peer;
    ASSERT_EQ(peer.run("open " + (dir_ / c.file).string() + " " + c.theirs), "ok");
    const std::string table = c.file == std::string("notes.dbt") ? "notes.dbf" : "roll.dbf";
    for (bool shared : {true, false}) {
      rt::NetErr(false);
      auto ours = std::make_unique<db::DbServer>((dir_ / table).string(), shared, false);
      bool opened = ours->Used();
      if (opened && table == "roll.dbf")
        for (const auto& d : dbtest::rollIndexes())
          opened = ours->SetIndex((dir_ / d.file).string()) && opened;
      EXPECT_EQ(opened, shared ? c.sharedOpens : c.exclusiveOpens)
          << (shared ? "shared" : "exclusive");
      if (!opened) {
        EXPECT_TRUE(rt::NetErr());
        EXPECT_EQ(ours->Status().NameSym().key(), "INUSE");
        EXPECT_NE(ours->Status().Caption().find(c.file), std::string::npos)
            << ours->Status().Caption();
      }
    }
  }
  // The reverse: while we hold the table, the other programs' opens see it.
  for (bool shared : {true, false}) {
    auto ours = dbtest::openRoll(dir_, shared);
    db::DbServer notes((dir_ / "notes.dbf").string(), shared, false);
    ASSERT_TRUE(ours->Used() && notes.Used());
    test::Peer peer;
    for (const char* file : {"roll.dbf", "key.ntx", "notes.dbt"}) {
      const std::string path = (dir_ / file).string();
      EXPECT_EQ(peer.run("open " + path + " exclusive"), "refused") << file;
      EXPECT_EQ(peer.run("open " + path + " shared"), shared ? "ok" : "refused") << file;
      peer.run("close " + path);
    }
  }
}

}  // namespace
