// The reference DBF and NTX files: header values, the order of every index, seeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/dates.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/db/ntx_shape.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using dbtest::fixture;

std::map<std::string, std::string> headerFields(const std::string& line) {
  std::map<std::string, std::string> fields;
  // "# file=… tag=… key=… for=… unique=… descending=… keycount=…"; values may hold blanks
  const char* names[] = {"file", "tag", "key", "for", "unique", "descending", "keycount"};
  for (size_t i = 0; i < std::size(names); ++i) {
    std::string start = std::string(names[i]) + "=";
    // Each value runs from just after "name=" up to " next=", or to the line's end for keycount,
    // so blanks inside a key expression survive; "for= unique=F" gives an empty for.
    size_t from = line.find(start) + start.size();
    size_t to =
        i + 1 < std::size(names) ? line.find(std::string(" ") + names[i + 1] + "=") : line.size();
    fields[names[i]] = line.substr(from, to - from);
  }
  return fields;
}

// The index's walk, both ways, is the order the engine recorded (its .order.csv lines).
void expectOrder(const fs::path& table, const fs::path& index,
                 const std::vector<std::string>& lines) {
  // Opened shared and read-only; the walk and the backward walk below share this one server.
  db::DbServer server(table.string(), true, true);
  ASSERT_TRUE(server.Status().empty()) << server.Status().Caption();
  ASSERT_TRUE(server.SetIndex(index.string()));
  ASSERT_TRUE(server.GoTop());
  // Each entry is "recno,T" or "recno,F" by the deleted flag, the form built from the CSV's second
  // and third cells; the CSV's first two lines, the # header and one more, hold no positions.
  std::vector<std::string> walked;
  for (; !server.EoF(); server.Skip(1))
    walked.push_back(std::to_string(server.RecNo()) + "," + (server.Deleted() ? "T" : "F"));
  ASSERT_EQ(walked.size(), lines.size() - 2);
  for (size_t i = 0; i < walked.size(); ++i) {
    auto cells = dbtest::splitCsv(lines[i + 2]);
    ASSERT_EQ(walked[i], cells[1] + "," + cells[2]) << "position " << cells[0];
  }

  // And backwards from the bottom.
  server.GoBottom();
  // i counts down from the last walked entry to 0, checking the record number before each
  // Skip(-1); the Skip after entry 0 must leave the server at BoF.
  for (size_t i = walked.size(); i-- > 0; server.Skip(-1))
    ASSERT_EQ(std::to_string(server.RecNo()), walked[i].substr(0, walked[i].find(',')));
  EXPECT_TRUE(server.BoF());
}

// Two hex digits per byte, "4142" giving "AB"; a trailing odd digit is dropped.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The seeks the engine recorded (seeks.csv) on the tables and indexes of folder; `only`: those
// of one index.
void expectSeeks(const fs::path& folder, const std::string& only = {}) {
  // Deleted records stay visible so outcomes match the recorded ones; the previous setting comes
  // back at the end.
  bool hide = rt::SetDeleted(false);
  auto lines = dbtest::readLines(fixture("seeks.csv"));
  ASSERT_GT(lines.size(), 1u);
  for (size_t i = 1; i < lines.size(); ++i) {
    auto c = dbtest::splitCsv(lines[i]);
    // Columns: index name, key type, key in hex, the flag passed as Seek's second argument, found,
    // EoF and record number.
    ASSERT_EQ(c.size(), 7u) << lines[i];
    if (!only.empty() && c[0] != only) continue;
    // Only the bigkey index is over big.dbf; every other index is over people.dbf.
    std::string table = c[0] == "bigkey" ? "big.dbf" : "people.dbf";
    db::DbServer server((folder / table).string(), true, true);
    ASSERT_TRUE(server.SetIndex((folder / (c[0] + ".ntx")).string()));
    std::string text = fromHex(c[2]);
    rt::Value key;
    // C keys are the bytes as given, D keys go through SToD, others are numbers: "12.50" gives
    // 12.5 with 2 decimals, "42" an integer.
    if (c[1] == "C")
      key = rt::Value(text);
    else if (c[1] == "D")
      key = rt::Value(rt::SToD(text));
    else if (text.find('.') != std::string::npos)
      key = rt::Value(std::stod(text), static_cast<int>(text.size() - text.find('.') - 1));
    else
      key = rt::Value(std::stoi(text));
    bool found = server.Seek(key, c[3] == "T");
    EXPECT_EQ(found ? "T" : "F", c[4]) << lines[i];
    EXPECT_EQ(server.Found(), found) << lines[i];
    EXPECT_EQ(server.EoF() ? "T" : "F", c[5]) << lines[i];
    // The record number is compared as text, also after a failed seek.
    EXPECT_EQ(std::to_string(server.RecNo()), c[6]) << lines[i];
  }
  rt::SetDeleted(hide);
}

class ReferenceIndex : public testing::TestWithParam<std::string> {
 protected:
  // Shows deleted records, as the recorded walks list them with their T flag; TearDown restores
  // the previous setting.
  void SetUp() override { hide_ = rt::SetDeleted(false); }
  void TearDown() override { rt::SetDeleted(hide_); }
  bool hide_ = false;
};

TEST_P(ReferenceIndex, HeaderOrderAndKeyCountMatch) {
  auto lines = dbtest::readLines(fixture(GetParam() + ".order.csv"));
  ASSERT_GT(lines.size(), 2u);
  auto expected = headerFields(lines[0]);
  std::string table = GetParam() == "bigkey" ? "big.dbf" : "people.dbf";

  db::NtxIndex index(fixture(GetParam() + ".ntx"), true, true);
  EXPECT_EQ(index.name(), expected["tag"]);
  EXPECT_EQ(index.header().keyExpression, expected["key"]);
  EXPECT_EQ(index.header().forCondition, expected["for"]);
  EXPECT_EQ(index.header().unique, expected["unique"] == "T");
  EXPECT_EQ(index.header().descending, expected["descending"] == "T");
  // The recorded key count is text, read with stoul.
  EXPECT_EQ(index.keyCount(), std::stoul(expected["keycount"]));

  expectOrder(fixture(table), fixture(GetParam() + ".ntx"), lines);
}

// An index built here over the reference table, as a fresh build, is the reference's: the same
// header, the same keys on each page of each level at the same offsets (so the same size), the
// same order and the same seeks.
TEST_P(ReferenceIndex, ABuildHereLaysOutTheReferenceTree) {
  test::TempRoot root;
  const fs::path dir = root.drive('c'), reference = fixture(GetParam() + ".ntx"),
                 built = dir / reference.filename();
  const std::string table = GetParam() == "bigkey" ? "big.dbf" : "people.dbf";
  fs::copy_file(fixture(table), dir / table);
  // Only the reference's definition is taken; the build below starts from its key, condition,
  // unique and descending flags.
  const db::NtxHeader header = db::NtxIndex(reference, true, true).header();
  {
    db::DbServer server((dir / table).string(), false, false);
    ASSERT_TRUE(server.CreateOrder(built.string(), header.keyExpression, header.forCondition,
                                   header.unique, header.descending));
  }
  const std::string ours = test::readFile(built), theirs = test::readFile(reference);
  // The tag: ours names the file's base name, which the engine leaves blank but for a tag given.
  auto withoutTag = [](std::string file) {
    // Only the first page, the header, is compared; 12 bytes from offset 538 are zeroed in both so
    // the tag alone may differ.
    return file.substr(0, db::kNtxPageSize).replace(538, 12, 12, '\0');
  };
  EXPECT_TRUE(withoutTag(ours) == withoutTag(theirs)) << "the headers differ";
  EXPECT_EQ(ours.size(), theirs.size());
  // Equal keys and pages per level mean the same split points, not just the same order.
  const test::NtxShape ourShape = test::ntxShape(built), theirShape = test::ntxShape(reference);
  EXPECT_EQ(ourShape.keys, theirShape.keys);
  EXPECT_EQ(ourShape.pages, theirShape.pages);
  expectOrder(dir / table, built, dbtest::readLines(fixture(GetParam() + ".order.csv")));
  // Seeks for this index only, run against the copy in dir rather than the fixture folder.
  expectSeeks(dir, GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllIndexes, ReferenceIndex,
                         testing::Values("name", "amount", "born", "code", "cityname", "namedesc",
                                         "cityuniq", "namefor", "descname", "strcode", "cityrec",
                                         "active", "substr", "bigkey"));

TEST(ReferenceSeeks, EverySeekGivesTheRecordedOutcome) {
  // An empty name gives the fixture folder itself, and no filter runs every recorded seek.
  expectSeeks(fixture(""));
}

TEST(ReferenceTable, HeaderFieldsAndValues) {
  db::DbServer server(fixture("people.dbf").string(), true, true);
  ASSERT_TRUE(server.Status().empty());
  EXPECT_EQ(server.RecCount(), 500);
  EXPECT_EQ(server.FCount(), 7);
  // A 32-byte header, 32 bytes for each of the 7 fields, and 2 more: 258.
  EXPECT_EQ(server.HeaderSize(), 32 + 7 * 32 + 2);
  // One leading byte per record plus the seven field widths: 85.
  EXPECT_EQ(server.RecSize(), 1 + 20 + 10 + 5 + 10 + 8 + 1 + 30);
  EXPECT_EQ(server.LastUpdate(), rt::Date::fromYmd(2026, 12, 14));
  auto structure = server.DBStruct();
  ASSERT_EQ(structure->size(), 7u);
  // The fourth entry is AMOUNT; its array holds name, type, width and decimals.
  const rt::Array& amount = *(*structure)[3].array();
  EXPECT_EQ(amount[0].string(), "AMOUNT");
  EXPECT_EQ(amount[1].string(), "N");
  EXPECT_EQ(amount[2].integer(), 10);
  EXPECT_EQ(amount[3].integer(), 2);
  // FieldPos is 1-based and ignores case, for text or a symbol, and gives 0 for an unknown name.
  EXPECT_EQ(server.FieldPos("amount"), 4);
  EXPECT_EQ(server.FieldPos(rt::Symbol("Born")), 5);
  EXPECT_EQ(server.FieldPos("nosuch"), 0);

  server.GoTo(13);  // every 13th record is deleted
  EXPECT_TRUE(server.Deleted());
  server.GoTo(1);
  EXPECT_FALSE(server.Deleted());
  rt::Value name = server.FieldGet("NAME");
  ASSERT_TRUE(name.isString());
  // A character field comes back padded to its full width of 20.
  EXPECT_EQ(name.string().size(), 20u);
  EXPECT_TRUE(server.FieldGet("AMOUNT").isNumeric());
  EXPECT_EQ(server.FieldGet("AMOUNT").decimals(), 2);
  EXPECT_TRUE(server.FieldGet("BORN").isDate());
  EXPECT_TRUE(server.FieldGet("ACTIVE").isLogic());
}

TEST(ReferenceTable, HidingDeletedRecordsPassesThemOver) {
  bool hide = rt::SetDeleted(true);
  db::DbServer server(fixture("people.dbf").string(), true, true);
  int visible = 0;
  for (server.GoTop(); !server.EoF(); server.Skip(1)) {
    EXPECT_FALSE(server.Deleted());
    ++visible;
  }
  // Records 13, 26 and so on up to 494 are the 38 deleted, leaving 462.
  EXPECT_EQ(visible, 500 - 500 / 13);
  rt::SetDeleted(hide);
}

}  // namespace
