// A table opened exclusively and read-only (an archive's extracted copy) is read a chunk at a
// time: every record reads as written, in order and out of it, across the chunks' edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/db/servers/db_server.h"
#include "platform/rt/strings.h"
#include "tests/support/temp_root.h"

namespace {

std::string keyOf(int row) {
  return "R" + std::to_string(100000 + row);
}

TEST(ExclusiveRead, RecordsReadAsWrittenInAnyOrder) {
  test::TempRoot root;
  const std::string table = (root.drive('c') / "copy.dbf").string();
  // 97-byte records: most chunks end inside a record.
  db::DbServer::DBCreate(table, {{"KEY", 'C', 10, 0}, {"FILL", 'C', 86, 0}});
  constexpr int kRows = 2000;
  {
    db::DbServer writer(table, false, false);
    for (int row = 1; row <= kRows; ++row) {
      writer.Append();
      writer.FieldPut("KEY", rt::Value(keyOf(row)));
      writer.FieldPut("FILL", rt::Value(std::string(86, static_cast<char>('a' + row % 26))));
      writer.Commit();
    }
  }
  db::DbServer copy(table, false, true);
  ASSERT_TRUE(copy.Used());
  auto expectRow = [&](int row) {
    EXPECT_EQ(rt::Trim(copy.FieldGet(rt::Value("KEY")).string()), keyOf(row)) << row;
    EXPECT_EQ(copy.FieldGet(rt::Value("FILL")).string(),
              std::string(86, static_cast<char>('a' + row % 26)))
        << row;
  };
  int row = 0;
  for (copy.GoTop(); !copy.EoF(); copy.Skip(1)) {
    ASSERT_EQ(copy.RecNo(), ++row);
    expectRow(row);
  }
  EXPECT_EQ(row, kRows);
  for (int back = kRows; back >= 1; back -= 97) {  // backwards, and a jump forward between
    copy.GoTo(back);
    expectRow(back);
    copy.GoTo(kRows + 1 - back);
    expectRow(kRows + 1 - back);
  }
}

}  // namespace
