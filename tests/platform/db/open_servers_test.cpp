// Closing every open table at once, as an error that ends the program does: a batch still
// open is dropped, a record change not yet committed is written, the tables are let go.
#include "platform/db/servers/open_servers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/servers/db_server.h"
#include "platform/rt/strings.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

TEST(OpenServers, CloseAllDropsOpenBatchesAndWritesPendingChanges) {
  test::TempRoot root;
  const fs::path dir = root.drive('c');
  dbtest::createRoll(dir);
  const std::string people = (dir / "people.dbf").string();
  db::DbServer::DBCreate(people, std::vector<db::FieldInfo>{{"NAME", 'C', 10, 0}});

  auto roll = dbtest::openRoll(dir);
  dbtest::appendRow(*roll, 1);
  ASSERT_TRUE(roll->BeginBatch());
  for (int i = 2; i <= 4; ++i) dbtest::appendRow(*roll, i);
  db::DbServer changed(people, true);
  ASSERT_TRUE(changed.Append());
  changed.FieldPut("NAME", rt::Value("KEPT"));
  db::DbServer closedBefore(people, true);
  closedBefore.Close();

  db::CloseAllServers();
  EXPECT_FALSE(roll->Used());
  EXPECT_FALSE(changed.Used());
  EXPECT_FALSE(fs::exists(dir / "roll.jnl"));

  auto reopened = dbtest::openRoll(dir, false);  // exclusive: nobody holds it
  ASSERT_TRUE(reopened->Used());
  EXPECT_EQ(reopened->RecCount(), 1);  // the batch was never ended
  db::DbServer written(people, false);
  ASSERT_TRUE(written.Used());
  EXPECT_EQ(rt::AllTrim(written.FieldGet("NAME").string()), "KEPT");
}

}  // namespace
