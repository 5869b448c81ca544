// Files as the office's other programs leave them after everyday use (fixtures/peer): indexes
// whose equal keys are out of record order, memos on the block border, skips from records an
// order leaves out, and the header of a new table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/in_memory/array_server.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/numbers.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/db/index_check.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using dbtest::peerFixture;

class PeerFiles : public testing::Test {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(false);
    dir_ = root_.drive('c');
  }
  void TearDown() override { rt::SetDeleted(hide_); }
  // A writable copy of a fixture in the test's folder.
  fs::path copy(const std::string& name) {
    fs::copy_file(peerFixture(name), dir_ / name);
    fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write);
    return dir_ / name;
  }
  test::TempRoot root_;
  fs::path dir_;
  bool hide_ = false;
};

// The records of an index in the order the other program left them (<index>.order.csv).
std::vector<int32_t> recordedOrder(const std::string& index) {
  std::vector<int32_t> records;
  auto lines = dbtest::readLines(peerFixture(index + ".order.csv"));
  for (size_t i = 1; i < lines.size(); ++i)
    records.push_back(std::stoi(dbtest::splitCsv(lines[i])[1]));
  return records;
}

// The structure array of an in-memory table server with these columns.
rt::ArrayRef structureOf(const std::vector<db::FieldInfo>& fields) {
  rt::ArrayRef structure = rt::makeArray();
  for (const db::FieldInfo& f : fields)
    structure->push_back(rt::makeArray({rt::Value(f.name), rt::Value(std::string(1, f.type)),
                                        rt::Value(f.length), rt::Value(f.decimals)}));
  return structure;
}

const char* const kMovedIndexes[] = {"movedcode", "movedact"};

TEST_F(PeerFiles, MovedKeysAreWalkedAndSkippedAsTheOtherProgramLeftThem) {
  for (const char* name : kMovedIndexes) {
    SCOPED_TRACE(name);
    std::vector<int32_t> order = recordedOrder(name);
    ASSERT_EQ(order.size(), 300u);
    test::IndexCheck check =
        test::checkIndex(peerFixture("moved.dbf"), peerFixture(std::string(name) + ".ntx"));
    EXPECT_EQ(check.problems, "");
    EXPECT_EQ(check.records, order);

    db::DbServer server(peerFixture("moved.dbf").string(), true, true);
    ASSERT_TRUE(server.SetIndex(peerFixture(std::string(name) + ".ntx").string()));
    for (size_t i = 0; i < order.size(); ++i) {
      server.GoTo(order[i]);
      server.Skip(1);
      EXPECT_EQ(server.RecNo(), i + 1 < order.size() ? order[i + 1] : 301) << order[i];
      EXPECT_EQ(server.EoF(), i + 1 == order.size()) << order[i];
      server.GoTo(order[i]);
      server.Skip(-1);
      EXPECT_EQ(server.RecNo(), i > 0 ? order[i - 1] : order[0]) << order[i];
      EXPECT_EQ(server.BoF(), i == 0) << order[i];
    }
  }
}

// Every record that the other program left out of record order among its equal keys gets a
// new key from us; each stays in each index once, under its new key.
TEST_F(PeerFiles, ChangingAMovedKeyLeavesNoEntryBehind) {
  copy("moved.dbf");
  for (const char* name : kMovedIndexes) copy(std::string(name) + ".ntx");
  const std::map<std::string, std::string> nextCode = {
      {"AAA", "CCC"}, {"BBB", "AAA"}, {"CCC", "DDD"}, {"DDD", "AAA"}};
  {
    db::DbServer server((dir_ / "moved.dbf").string(), true, false);
    for (const char* name : kMovedIndexes)
      ASSERT_TRUE(server.SetIndex((dir_ / (std::string(name) + ".ntx")).string()));
    for (const char* name : kMovedIndexes) {
      std::map<std::string, int32_t> highest;  // the highest record so far under each key
      auto lines = dbtest::readLines(peerFixture(std::string(name) + ".order.csv"));
      int changed = 0;
      for (size_t i = 1; i < lines.size(); ++i) {
        auto cells = dbtest::splitCsv(lines[i]);
        int32_t record = std::stoi(cells[1]);
        int32_t& high = highest[cells[2]];
        if (record > high) {
          high = record;
          continue;
        }
        server.GoTo(record);  // out of record order: only a walk of its key finds it
        if (std::string(name) == "movedcode")
          server.FieldPut("CODE", rt::Value(nextCode.at(server.FieldGet("CODE").string())));
        else
          server.FieldPut("ACTIVE", rt::Value(!server.FieldGet("ACTIVE").logic()));
        ASSERT_TRUE(server.Commit());
        ++changed;
      }
      EXPECT_GT(changed, 30) << name;
    }
  }
  for (const char* name : kMovedIndexes) {
    test::IndexCheck check =
        test::checkIndex(dir_ / "moved.dbf", dir_ / (std::string(name) + ".ntx"));
    EXPECT_EQ(check.problems, "") << name;
    EXPECT_EQ(check.records.size(), 300u) << name;
  }
}

// The other program's orders on STR(CNT) and STR(AMT) (CNT N6, AMT N12.2): STR() of a field
// gives the field's width and decimals, so they open, walk and seek here, and a row changed
// here goes where the other program puts it.
TEST_F(PeerFiles, OrdersOnStrOfAFieldAreThoseOfTheOtherPrograms) {
  copy("strkey.dbf");
  const std::vector<fs::path> indexes = {copy("strcnt.ntx"), copy("stramt.ntx")};
  auto expectOrders = [&](const std::vector<int32_t>& cnt, const std::vector<int32_t>& amt) {
    const std::vector<test::IndexCheck> checks = test::checkIndexes(dir_ / "strkey.dbf", indexes);
    EXPECT_EQ(checks[0].problems, "");
    EXPECT_EQ(checks[0].records, cnt);
    EXPECT_EQ(checks[1].problems, "");
    EXPECT_EQ(checks[1].records, amt);
  };
  expectOrders({2, 4, 1, 3}, {3, 2, 4, 1});
  {
    db::DbServer server((dir_ / "strkey.dbf").string(), true, false);
    for (const fs::path& index : indexes) ASSERT_TRUE(server.SetIndex(index.string()));
    ASSERT_TRUE(server.SetOrder(rt::Value(1)));
    EXPECT_TRUE(server.Seek(rt::Value("    -5")));
    EXPECT_EQ(server.RecNo(), 4);
    EXPECT_EQ(server.FieldGet("CNT"), rt::Value(-5));
    EXPECT_TRUE(server.Seek(rt::Value("100000")));
    EXPECT_EQ(server.RecNo(), 3);
    ASSERT_TRUE(server.SetOrder(rt::Value(2)));
    EXPECT_TRUE(server.Seek(rt::Value("     1234.50")));
    EXPECT_EQ(server.RecNo(), 1);
    server.FieldPut("CNT", rt::Value(-6));
    server.FieldPut("AMT", rt::Value(0.5, 2));
    ASSERT_TRUE(server.Commit());
  }
  expectOrders({2, 4, 1, 3}, {3, 1, 2, 4});
  const std::string amt = test::readFile(dir_ / "stramt.ntx");
  EXPECT_NE(amt.find("        0.50"), std::string::npos);
}

// Where two byte strings first differ; npos when they are the same.
size_t firstDifference(const std::string& a, const std::string& b) {
  auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return at.first == a.end() && at.second == b.end() ? std::string::npos
                                                     : static_cast<size_t>(at.first - a.begin());
}

std::string hexByte(char c) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
  return text;
}

TEST_F(PeerFiles, EveryMemoLengthReadsBackExactly) {
  auto lines = dbtest::readLines(peerFixture("memos.csv"));
  ASSERT_EQ(lines.size(), 17u);
  db::DbServer server(peerFixture("memos.dbf").string(), true, true);
  ASSERT_TRUE(server.Used());
  for (size_t i = 1; i < lines.size(); ++i) {
    auto cells = dbtest::splitCsv(lines[i]);  // recno,length,first,last
    server.GoTo(std::stoi(cells[0]));
    std::string text = server.FieldGet("TEXT").string();
    EXPECT_EQ(text.size(), std::stoul(cells[1])) << lines[i];
    EXPECT_EQ(text.empty() ? "" : hexByte(text.front()), cells[2]) << lines[i];
    EXPECT_EQ(text.empty() ? "" : hexByte(text.back()), cells[3]) << lines[i];
  }

  // AppendDB reads them so too.
  db::ArrayServer rows(structureOf({{"ID", 'N', 4, 0}, {"TEXT", 'M', 10, 0}}), rt::makeArray());
  ASSERT_TRUE(rows.AppendDB(peerFixture("memos.dbf").string()));
  ASSERT_EQ(rows.RecCount(), 16);
  for (size_t i = 1; i < lines.size(); ++i) {
    rows.GoTo(static_cast<int32_t>(i));
    EXPECT_EQ(rows.FieldGet("TEXT").string().size(), std::stoul(dbtest::splitCsv(lines[i])[1]));
  }
}

// The same texts written by us, one after another, give the other program's blocks byte for
// byte, and read back as written, also while a batch still holds them.
TEST_F(PeerFiles, MemosAreWrittenAsTheOtherProgramsWriteThem) {
  std::vector<std::string> texts;
  {
    db::DbServer theirs(peerFixture("memos.dbf").string(), true, true);
    for (theirs.GoTop(); !theirs.EoF(); theirs.Skip(1))
      texts.push_back(theirs.FieldGet("TEXT").string());
  }
  const std::string table = (dir_ / "memos.dbf").string();
  db::DbServer::DBCreate(table, {{"ID", 'N', 4, 0}, {"TEXT", 'M', 10, 0}});
  {
    db::DbServer ours(table, false, false);
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_TRUE(ours.Append());
      ours.FieldPut("ID", rt::Value(static_cast<int>(i + 1)));
      ours.FieldPut("TEXT", rt::Value(texts[i]));
      ASSERT_TRUE(ours.Commit());
    }
  }
  const std::string theirDbf = test::readFile(peerFixture("memos.dbf"));
  const std::string ourDbf = test::readFile(table);
  EXPECT_EQ(firstDifference(ourDbf.substr(98), theirDbf.substr(98)), std::string::npos)
      << "the records name other blocks";
  const std::string theirDbt = test::readFile(peerFixture("memos.dbt"));
  const std::string ourDbt = test::readFile(dir_ / "memos.dbt");
  ASSERT_GE(ourDbt.size(), theirDbt.size());
  EXPECT_EQ(firstDifference(ourDbt.substr(512, theirDbt.size() - 512), theirDbt.substr(512)),
            std::string::npos);
  EXPECT_EQ(ourDbt.substr(0, 4), theirDbt.substr(0, 4));  // the next free block

  db::DbServer again(table, false, false);
  ASSERT_TRUE(again.BeginBatch());
  for (size_t i = 0; i < texts.size(); ++i) {
    again.GoTo(static_cast<int32_t>(i + 1));
    EXPECT_EQ(again.FieldGet("TEXT").string(), texts[i]) << i + 1;
    again.FieldPut("TEXT", rt::Value(texts[i]));  // staged in the batch, read from there
    again.Commit();
    EXPECT_EQ(again.FieldGet("TEXT").string(), texts[i]) << i + 1;
  }
  ASSERT_TRUE(again.EndBatch());
}

// A table the other programs packed: each memo written anew with one 0x1A right after the text
// and zeros to the end of its block. Each reads up to that mark, also once rows and texts of
// ours follow them, and no text reads on into another's.
TEST_F(PeerFiles, MemosOfATablePackedByTheOtherProgramsEndAtTheirFirstEndMark) {
  const std::string table = copy("packed.dbf").string();
  copy("packed.dbt");
  std::vector<std::string> texts = {"hello", std::string(40, 'a')};
  auto expectTexts = [&] {
    db::DbServer fresh(table, true, true);
    ASSERT_TRUE(fresh.Used());
    std::vector<std::string> read;
    for (fresh.GoTop(); !fresh.EoF(); fresh.Skip(1))
      read.push_back(fresh.FieldGet("NOTES").string());
    EXPECT_EQ(read, texts);
  };
  expectTexts();
  {
    db::DbServer ours(table, true, false);
    for (const std::string& text : {std::string("x"), std::string(511, 'b'), std::string(512, 'c'),
                                    std::string(1100, 'd'), std::string()}) {
      ASSERT_TRUE(ours.Append());
      ours.FieldPut("ID", rt::Value(static_cast<int>(texts.size() + 1)));
      ours.FieldPut("NOTES", rt::Value(text));
      ASSERT_TRUE(ours.Commit());
      ours.Unlock();
      texts.push_back(text);
    }
    ours.GoTo(1);  // a new text for a packed row, and one read after it
    ours.FieldPut("NOTES", rt::Value(std::string("N")));
    ASSERT_TRUE(ours.Commit());
    ours.Unlock();
    texts[0] = "N";
  }
  expectTexts();
}

// The other programs' indexes over numbers of 13 to 19 significant digits (A N19.2, B N19.4,
// D N16.2, E N17.4), on each field and on STR() of it: they key a number with decimals by the
// text of its value as a double (stored 7695525025925454.00 is keyed ...453.00).
const char* const kLongDecimalFields[] = {"A", "B", "D", "E"};

// Each of the eight indexes holds every record once, in order, under the key ours computes.
void expectLongDecimalKeys(const fs::path& table, const std::function<fs::path(std::string)>& at) {
  for (const std::string field : kLongDecimalFields) {
    for (const std::string& name : {"longdec_" + field, "longdec_str" + field}) {
      SCOPED_TRACE(name);
      const test::IndexCheck check = test::checkIndex(table, at(name + ".ntx"));
      EXPECT_EQ(check.records.size(), 400u);
      EXPECT_EQ(check.problems, "");
    }
  }
}

TEST_F(PeerFiles, KeysOfLongDecimalsAreThoseTheOtherProgramsHold) {
  expectLongDecimalKeys(peerFixture("longdec.dbf"), peerFixture);
}

// Long numbers with decimals changed here, committed: the other programs' indexes stay sound,
// each record once, in order, under the key of its new value; also where they had keyed the
// old value otherwise than ours does.
TEST_F(PeerFiles, LongDecimalsChangedHereLeaveTheOtherProgramsIndexesSound) {
  const fs::path table = copy("longdec.dbf");
  std::vector<std::string> indexes;
  for (const std::string field : kLongDecimalFields)
    for (const std::string& name : {"longdec_" + field, "longdec_str" + field})
      indexes.push_back(copy(name + ".ntx").string());
  int changed = 0;
  {
    db::DbServer server(table.string(), true, false);
    for (const std::string& index : indexes) ASSERT_TRUE(server.SetIndex(index));
    for (int32_t record = 1; record <= 400; ++record) {
      server.GoTo(record);
      const std::string stored = server.StoredText("A");
      if (std::count_if(stored.begin(), stored.end(), ::isdigit) < 16) continue;
      const std::string value = std::to_string(4'000'000'000'000'000 + record * 7919LL) + ".47";
      server.FieldPut("A", rt::Val(value));
      ASSERT_TRUE(server.Commit());
      server.Unlock();
      ++changed;
    }
  }
  EXPECT_GT(changed, 200);
  expectLongDecimalKeys(table, [&](const std::string& name) { return dir_ / name; });
}

// GoTo a record that namefor.ntx (FOR AMOUNT > 0) or cityuniq.ntx (UNIQUE) leaves out, or that
// it holds, then Skip one way (fixtures/peer/skip_outside.csv over fixtures/ntx/people.dbf).
TEST_F(PeerFiles, SkipsFromRecordsAnOrderLeavesOut) {
  auto lines = dbtest::readLines(peerFixture("skip_outside.csv"));
  ASSERT_GT(lines.size(), 600u);
  std::map<std::string, std::unique_ptr<db::DbServer>> servers;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto c = dbtest::splitCsv(lines[i]);  // index,start,step,recno,bof,eof
    auto& server = servers[c[0]];
    if (!server) {
      server = std::make_unique<db::DbServer>(dbtest::fixture("people.dbf").string(), true, true);
      ASSERT_TRUE(server->SetIndex(dbtest::fixture(c[0] + ".ntx").string()));
    }
    server->GoTo(std::stoi(c[1]));
    server->Skip(std::stoi(c[2]));
    EXPECT_EQ(server->RecNo(), std::stoi(c[3])) << lines[i];
    EXPECT_EQ(server->BoF(), c[4] == "1") << lines[i];
    EXPECT_EQ(server->EoF(), c[5] == "1") << lines[i];
  }
}

TEST_F(PeerFiles, NewTablesHaveTheOtherProgramsHeader) {
  const std::vector<db::FieldInfo> fields = {
      {"CODE", 'C', 5, 0}, {"AMOUNT", 'N', 10, 2}, {"DUE", 'D', 8, 0}, {"PAID", 'L', 1, 0}};
  const std::string theirs = test::readFile(peerFixture("created.dbf"));
  auto sameBesidesTheDate = [&](const fs::path& file) {
    std::string ours = test::readFile(file);
    ASSERT_EQ(ours.size(), theirs.size()) << file;
    EXPECT_EQ(ours.substr(4), theirs.substr(4)) << file;
    EXPECT_EQ(ours[0], theirs[0]) << file;
  };
  db::DbServer::DBCreate((dir_ / "created.dbf").string(), fields);
  sameBesidesTheDate(dir_ / "created.dbf");

  db::ArrayServer rows(structureOf(fields), rt::makeArray());
  ASSERT_TRUE(rows.CopyDB((dir_ / "copied.dbf").string()));
  sameBesidesTheDate(dir_ / "copied.dbf");

  // Both forms open and take rows: theirs (0x0D 0x00) and the one we wrote before (0x0D only).
  std::string shorter = theirs;
  shorter.erase(161, 1);
  shorter[8] = static_cast<char>(161);
  root_.write(dir_ / "short.dbf", shorter);
  for (const char* name : {"created.dbf", "short.dbf"}) {
    const std::string table = (dir_ / name).string();
    const int headerSize = name == std::string("short.dbf") ? 161 : 162;
    {
      db::DbServer server(table, true, false);
      ASSERT_TRUE(server.Used()) << name;
      EXPECT_EQ(server.HeaderSize(), headerSize) << name;
      ASSERT_TRUE(server.Append());
      server.FieldPut("CODE", rt::Value(std::string("AB")));
      server.FieldPut("AMOUNT", rt::Value(12.5, 2));
      ASSERT_TRUE(server.Commit());
    }
    std::string bytes = test::readFile(table);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(headerSize + 25 + 1)) << name;
    EXPECT_EQ(bytes.substr(headerSize, 16), " AB        12.50") << name;
    EXPECT_EQ(bytes.back(), 0x1A) << name;
    db::DbServer server(table, true, true);
    EXPECT_EQ(server.FieldGet("AMOUNT").number(), 12.5) << name;
  }
}

}  // namespace
