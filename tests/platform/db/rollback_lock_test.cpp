// A journal left by a writer that died is rolled back only under the locks other users hold
// while they write or read: while one of them is held elsewhere the files stay as they are,
// the journal stays, and the open (or the batch) is refused naming the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error_handler.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using dbtest::kLockBase;
constexpr int kRowsPerBatch = 40;

struct Held {
  const char* file;
  uint64_t offset, length;  // length 0: an exclusive open (a flock mark on the whole file)
  bool inBatch;             // refused to a server open before the writer died, as its batch begins
};

void PrintTo(const Held& held, std::ostream* out) {
  *out << held.file << (held.length == 0 ? " held exclusive" : " at " + std::to_string(held.offset))
       << (held.inBatch ? ", batch" : ", open");
}

class RollBackLocks : public testing::TestWithParam<Held> {
 protected:
  void SetUp() override {
    saved_ = db::SetLockWaitBound(std::chrono::milliseconds(300));
    dir_ = root_.drive('c');
    dbtest::createRoll(dir_);
  }
  void TearDown() override {
    db::SetLockWaitBound(saved_);
    rt::NetErr(false);
  }
  std::string bytes() const {
    std::string all;
    for (const char* f : {"roll.dbf", "key.ntx", "name.ntx", "amount.ntx", "roll.jnl"})
      all += test::readFile(dir_ / f);
    return all;
  }
  test::TempRoot root_;
  fs::path dir_;
  std::chrono::milliseconds saved_{};
};

TEST_P(RollBackLocks, WaitsForTheLockAndRollsBackOnceItIsFree) {
  const Held& held = GetParam();
  auto early = held.inBatch ? dbtest::openRoll(dir_) : nullptr;
  ASSERT_TRUE(dbtest::leaveJournal(dir_, kRowsPerBatch));
  const std::string left = bytes();
  {
    dbtest::OtherProcess other([&] {
      const fs::path file = dir_ / held.file;
      return held.length == 0 ? dbtest::rawMark(file)
                              : dbtest::rawLock(file, held.offset, held.length, F_WRLCK);
    });
    ASSERT_TRUE(other.held());
    rt::NetErr(false);
    if (early) {
      EXPECT_FALSE(early->BeginBatch());
      EXPECT_FALSE(early->InBatch());
      EXPECT_NE(early->Status().Caption().find(held.file), std::string::npos)
          << early->Status().Caption();
    } else {
      db::DbServer server((dir_ / "roll.dbf").string(), true, false);
      EXPECT_FALSE(server.Used());
      EXPECT_NE(server.Status().Caption().find(held.file), std::string::npos)
          << server.Status().Caption();
    }
    EXPECT_TRUE(rt::NetErr());
    EXPECT_EQ(bytes(), left) << "written under another user's lock";
  }
  if (early) {
    ASSERT_TRUE(early->BeginBatch());
    EXPECT_TRUE(early->EndBatch());
    early.reset();
  }
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->Used()) << server->Status().Caption();
  EXPECT_EQ(server->RecCount() % kRowsPerBatch, 0);
  EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
  server.reset();
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

INSTANTIATE_TEST_SUITE_P(Locks, RollBackLocks,
                         testing::Values(Held{"roll.dbf", kLockBase + 1, kLockBase, false},
                                         Held{"roll.dbf", 0, 0, false},
                                         Held{"name.ntx", 0, 0, false},
                                         Held{"name.ntx", kLockBase, 1, false},
                                         Held{"name.ntx", kLockBase, 1, true}));

}  // namespace
