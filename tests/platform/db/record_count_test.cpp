// A table's record count is believed only as far as the file holds its records and their
// locks stay in the lock scheme's range: past 1,000,000,000 records, or past the file's end at
// a second look, the table is damaged. Large files are sparse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/rt/error.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

class RecordCount : public testing::Test {
 protected:
  void SetUp() override {
    db::DbServer::DBCreate(table_.string(),
                           std::vector<db::FieldInfo>{{"F", 'C', 1, 0}});  // records of 2 bytes
    headerSize_ = db::DbfTable(table_, false, true).headerSize();
  }
  // The header counting `count` records in a file that holds `held` of them.
  void countAndHold(uint32_t count, uint64_t held) {
    char n[4];
    db::put32(n, count);
    db::FileIo file = db::FileIo::open(table_, false);
    file.writeAt(4, n, 4);
    ASSERT_EQ(::truncate(table_.c_str(), static_cast<off_t>(headerSize_ + 2 * held)), 0);
  }
  test::TempRoot root_;
  const fs::path table_ = root_.drive('c') / "roll.dbf";
  int headerSize_ = 0;
};

TEST_F(RecordCount, ACountTheFileCannotHoldOrPastTheBoundIsDamage) {
  struct Case {
    uint32_t count;
    uint64_t held;
    bool damaged;
  };
  const Case cases[] = {
      {0x80000001u, 0x80000001u, true},      // RecCount would read it as -2147483647
      {1'000'000'001, 1'000'000'001, true},  // its lock would lie past the file lock's range
      {1'000'000'000, 1'000'000'000, false}, {6, 5, true}, {5, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " records, " + std::to_string(c.held) + " held");
    countAndHold(c.count, c.held);
    try {
      db::DbfTable table(table_, true, true);
      EXPECT_FALSE(c.damaged) << "opened";
      EXPECT_EQ(table.recordCount(), c.count);
    } catch (const rt::RuntimeError& e) {
      EXPECT_TRUE(c.damaged) << e.error().description;
      EXPECT_EQ(e.error().genCode, rt::EG_CORRUPTION);
      EXPECT_EQ(e.error().fileName, table_.string());
    }
    db::DbServer server(table_.string(), true, true);
    EXPECT_EQ(server.Used(), !c.damaged);
    if (!server.Used()) continue;
    EXPECT_EQ(server.RecCount(), static_cast<int32_t>(c.count));
    server.GoBottom();
    EXPECT_EQ(server.RecNo(), static_cast<int32_t>(c.count));
    EXPECT_FALSE(server.EoF());
  }
}

// A count past the bound read while the table is open: a read keeps the count it had; an
// append, which reads it under the header lock, calls the table damaged.
TEST_F(RecordCount, ACountPastTheBoundReadLaterIsNotBelieved) {
  countAndHold(5, 5);
  db::DbfTable table(table_, true, false);
  countAndHold(1'000'000'001, 1'000'000'001);
  EXPECT_EQ(table.refresh(), 5u);
  try {
    table.refreshChecked();
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_CORRUPTION);
    EXPECT_EQ(e.error().fileName, table_.string());
  }
}

}  // namespace
