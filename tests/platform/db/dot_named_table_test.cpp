// A table named only by its extension (".dbf", a name another program may leave) is a table
// like any other: its memo is ".dbt", and a batch its writer left unfinished is rolled back in
// both files, never set aside as naming another table's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/journal.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

TEST(DotNamedTable, AnUnfinishedBatchIsRolledBackInItsMemoToo) {
  test::TempRoot root;
  const fs::path folder = root.drive('c') / "Taxes";
  fs::create_directories(folder);
  db::DbServer::DBCreate((folder / "notes.dbf").string(),
                         std::vector<db::FieldInfo>{{"NOTES", 'M', 10, 0}});
  {
    db::DbServer table((folder / "notes.dbf").string(), false, false);
    table.Append();
    table.FieldPut("NOTES", rt::Value(std::string(3000, 'n')));
    table.Commit();
  }
  fs::rename(folder / "notes.dbf", folder / ".dbf");
  fs::rename(folder / "notes.dbt", folder / ".dbt");
  const fs::path table = folder / ".dbf";
  const std::string memo = test::readFile(folder / ".dbt");
  ASSERT_GE(memo.size(), 2048u);
  std::ofstream(db::journalPath(table), std::ios::binary)
      << dbtest::journalNaming(".dbf", fs::file_size(table), ".dbt", memo, 'R');

  db::DbServer reopened(table.string(), false, false);
  ASSERT_TRUE(reopened.Used()) << reopened.Status().Description();
  EXPECT_FALSE(fs::exists(db::journalPath(table)));
  EXPECT_FALSE(fs::exists(db::keptJournalPath(table)));
  EXPECT_EQ(test::readFile(folder / ".dbt").substr(1024, 1024), std::string(1024, 'R'));
}

}  // namespace
