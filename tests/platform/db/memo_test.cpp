// Memo fields: texts kept in the memo file beside the table, read back by a fresh open, and
// damaged memo files refused with a clear error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

class Memo : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.drive('c');
    table_ = (dir_ / "notes.dbf").string();
    db::DbServer::DBCreate(table_, {{"ID", 'N', 4, 0}, {"TEXT", 'M', 10, 0}});
  }
  // A memo file as another program leaves it: header block, then the given blocks.
  void writeMemoFile(uint32_t nextFree, const std::string& blocks) {
    std::string header(512, '\0');
    header[0] = static_cast<char>(nextFree);
    std::ofstream(dir_ / "notes.dbt", std::ios::binary | std::ios::trunc) << header << blocks;
  }
  // One row whose memo field names block.
  void pointAt(const std::string& block) {
    std::string bytes = test::readFile(table_);
    size_t row = bytes.size() - 1 - 15;  // the last record, before the end-of-file mark
    std::string field(10, ' ');
    field.replace(10 - block.size(), block.size(), block);
    bytes.replace(row + 5, 10, field);
    std::ofstream(table_, std::ios::binary | std::ios::trunc) << bytes;
  }
  test::TempRoot root_;
  fs::path dir_;
  std::string table_;
};

TEST_F(Memo, TextsWrittenByUsAreReadByAFreshOpen) {
  const std::vector<std::string> texts = {"short note", std::string(510, 'a'),
                                          std::string(1300, 'b') + "\r\nend", ""};
  {
    db::DbServer server(table_, true, false);
    ASSERT_TRUE(server.Status().empty()) << server.Status().Caption();
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_TRUE(server.Append());
      server.FieldPut("ID", rt::Value(static_cast<int>(i)));
      EXPECT_EQ(server.FieldPut("TEXT", rt::Value(texts[i])).string(), texts[i]);
      server.Commit();
      server.Unlock();
    }
    ASSERT_TRUE(server.BeginBatch());  // a new text in a batch, replacing the first
    server.GoTo(1);
    server.FieldPut("TEXT", rt::Value(std::string("replaced in a batch")));
    ASSERT_TRUE(server.EndBatch());
  }
  EXPECT_EQ(static_cast<unsigned char>(test::readFile(table_)[0]), 0x83);
  std::string memo = test::readFile(dir_ / "notes.dbt");
  EXPECT_EQ(memo.size() % 512, 0u);
  EXPECT_EQ(static_cast<unsigned char>(memo[0]) | static_cast<unsigned char>(memo[1]) << 8,
            memo.size() / 512);

  db::DbServer fresh(table_, true, true);
  ASSERT_TRUE(fresh.Status().empty());
  std::vector<std::string> read;
  for (fresh.GoTop(); !fresh.EoF(); fresh.Skip(1)) read.push_back(fresh.FieldGet("TEXT").string());
  std::vector<std::string> expected = texts;
  expected[0] = "replaced in a batch";
  EXPECT_EQ(read, expected);
}

TEST_F(Memo, AnotherProgramsMemoFileIsReadAndDamageIsReported) {
  {
    db::DbServer server(table_, false, false);
    server.Append();
    server.Commit();
  }
  // Text ending right at the block border: the end bytes straddle blocks 2 and 3.
  std::string text(511, 'x');
  writeMemoFile(4, std::string(512, 'o') + text + "\x1A" + "\x1A" + std::string(511, '\0'));
  struct Case {
    std::string block;
    std::string expected;  // empty: an error
  };
  // Pointers that are no whole block number, or name one past the file's end, are damage.
  for (const Case& c : std::vector<Case>{{"2", text},
                                         {"1", std::string(512, 'o') + text},
                                         {"9", ""},
                                         {"4", ""},
                                         {"9999999999", ""},
                                         {"4294967297", ""},
                                         {"4294967295", ""},
                                         {"-000000003", ""},
                                         {"+2", ""},
                                         {"2 2", ""},
                                         {"2x", ""}}) {
    pointAt(c.block);
    db::DbServer server(table_, true, true);
    ASSERT_TRUE(server.Status().empty()) << server.Status().Caption();
    if (!c.expected.empty()) {
      EXPECT_EQ(server.FieldGet("TEXT").string(), c.expected) << c.block;
      continue;
    }
    try {
      server.FieldGet("TEXT");
      ADD_FAILURE() << "block " << c.block << ": no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.error().genCode, rt::EG_CORRUPTION) << c.block;
      EXPECT_NE(e.error().description.find("memo"), std::string::npos) << c.block;
      EXPECT_EQ(fs::path(e.error().fileName).filename(), "notes.dbt") << c.block;
    }
  }
  for (const char* none : {"", "0"}) {  // a blank field, or block 0: no memo
    pointAt(none);
    EXPECT_EQ(db::DbServer(table_, true, true).FieldGet("TEXT").string(), "") << none;
  }
  writeMemoFile(1, "");
  pointAt("1");
  EXPECT_THROW(db::DbServer(table_, true, true).FieldGet("TEXT"), rt::RuntimeError);

  fs::remove(dir_ / "notes.dbt");  // a table whose memo file is missing does not open
  db::DbServer server(table_, true, true);
  EXPECT_FALSE(server.Used());
  EXPECT_NE(server.Status().Caption().find("notes"), std::string::npos);
}

// A header naming the last block a memo field can hold: a text written there would move the
// next free block past it, round to block 0 and overwrite the texts kept there.
TEST_F(Memo, AWriteThatWouldRunPastTheLastBlockIsRefused) {
  { db::DbServer(table_, false, false); }
  std::string header(512, '\0');
  header.replace(0, 4, "\xFE\xFF\xFF\xFF");
  std::ofstream(dir_ / "notes.dbt", std::ios::binary | std::ios::trunc) << header;
  db::DbServer server(table_, true, false);
  server.Append();
  try {
    server.FieldPut("TEXT", rt::Value(std::string(600, 'x')));
    server.Commit();
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_CORRUPTION);
  }
  EXPECT_EQ(test::readFile(dir_ / "notes.dbt").substr(0, 4), "\xFE\xFF\xFF\xFF");
}

}  // namespace
