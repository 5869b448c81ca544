// Write batches: rows grouped under the file and index locks, written at the end of the batch
// through a rollback journal.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/db_server.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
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
  test::TempRoot root_;
  fs::path dir_;
  std::string table_;
  bool hide_ = false;
};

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

}  // namespace
