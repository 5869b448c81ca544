// A seek in a table without rows, as the other programs leave it: not found, at the end and at
// the beginning, in every order, soft or hard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/date.h"
#include "tests/support/temp_root.h"

namespace {

TEST(EmptyTableSeek, LeavesBothEndFlagsSet) {
  test::TempRoot root;
  const std::filesystem::path dir = root.drive('c');
  const std::string table = (dir / "empty.dbf").string();
  db::DbServer::DBCreate(
      table,
      std::vector<db::FieldInfo>{
          {"CODE", 'C', 5, 0}, {"AMOUNT", 'N', 8, 2}, {"DUE", 'D', 8, 0}, {"PAID", 'L', 1, 0}});
  // One order to build: its file, its key expression, its condition (empty for none), whether its
  // keys are unique, and a value of the key's type to seek.
  struct Order {
    const char* file;
    const char* key;
    const char* condition;
    bool unique;
    rt::Value sought;
  };
  // There is one order per field type (C, N, D, L), one with a condition on PAID, and one unique
  // order, which seeks an empty string.
  const Order orders[] = {
      {"code", "CODE", "", false, rt::Value("AB")},
      {"amount", "AMOUNT", "", false, rt::Value(12.5, 2)},
      {"due", "DUE", "", false, rt::Value(rt::Date::fromYmd(2024, 5, 1))},
      {"paid", "PAID", "", false, rt::Value(true)},
      {"codefor", "CODE", "PAID", false, rt::Value("AB")},
      {"codeuniq", "CODE", "", true, rt::Value("")},
  };
  db::DbServer server(table, true, false);
  for (const Order& order : orders)
    ASSERT_TRUE(
        server.CreateOrder((dir / order.file).string(), order.key, order.condition, order.unique));
  // Orders are numbered from 1 in the order they were created, so SetOrder(number) selects
  // orders[number - 1].
  for (int number = 1; number <= static_cast<int>(std::size(orders)); ++number) {
    server.SetOrder(rt::Value(number));
    for (bool soft : {false, true}) {
      SCOPED_TRACE(std::string(orders[number - 1].file) + (soft ? ", soft" : ", hard"));
      // With no rows, hard and soft seeks alike fail. Both end flags are left set and the pointer
      // stands on record 1, one past LastRec 0.
      EXPECT_FALSE(server.Seek(orders[number - 1].sought, soft));
      EXPECT_FALSE(server.Found());
      EXPECT_TRUE(server.BoF());
      EXPECT_TRUE(server.EoF());
      EXPECT_EQ(server.RecNo(), 1);
    }
  }
}

}  // namespace
