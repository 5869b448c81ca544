// Tables and indexes we write: layout, values read back, indexes kept current.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/seeds.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using Fields = std::vector<db::FieldInfo>;

// Walks the active order from GoTop, one Skip(1) at a time until EoF, and collects record numbers,
// so two orders compare as plain vectors of record numbers.
std::vector<int32_t> walk(db::DbServer& server) {
  std::vector<int32_t> order;
  for (server.GoTop(); !server.EoF(); server.Skip(1)) order.push_back(server.RecNo());
  return order;
}

// The order of a fresh index with the same definition, built from the file as it is now.
std::vector<int32_t> freshOrder(const fs::path& table, const fs::path& file, const std::string& key,
                                const std::string& cond, bool unique, bool descending) {
  // Opens the table as it stands now and builds a new index into another file, so the walk gives
  // the order a correct build yields for the current data.
  db::DbServer fresh(table.string(), true, false);
  EXPECT_TRUE(fresh.Status().empty()) << fresh.Status().Caption();
  EXPECT_TRUE(fresh.CreateOrder(file.string(), key, cond, unique, descending));
  return walk(fresh);
}

// SetDeleted is program-wide state: SetUp keeps the previous setting in hide_ before switching it
// off, and TearDown puts it back so other tests see it unchanged.
class RoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(false);
    dir_ = root_.drive('c');
    table_ = dir_ / "people.dbf";
  }
  void TearDown() override { rt::SetDeleted(hide_); }
  test::TempRoot root_;
  fs::path dir_;
  fs::path table_;
  bool hide_ = false;
};

TEST_F(RoundTrip, CreatedTableHasTheStandardLayout) {
  db::DbServer::DBCreate(
      table_.string(),
      {{"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 9, 2}, {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}});
  {
    db::DbServer server(table_.string(), false, false);
    ASSERT_TRUE(server.Status().empty());
    ASSERT_TRUE(server.Append());
    server.FieldPut("NAME", rt::Value("Ann"));
    server.FieldPut("AMOUNT", rt::Value(-12.5));
    server.FieldPut("BORN", rt::Value(rt::Date::fromYmd(1961, 2, 3)));
    server.FieldPut("ACTIVE", rt::Value(true));
    server.Commit();
    ASSERT_TRUE(server.Append());
    server.Commit();
  }
  std::string bytes = test::readFile(table_);
  // The header is 32 bytes plus one 32-byte descriptor per field (4 here) plus a 0x0D terminator
  // and a 0 byte, so 162. A record is a one-byte delete flag plus the field widths 12+9+8+1, so
  // 31.
  int headerSize = 32 + 4 * 32 + 2, recordSize = 1 + 12 + 9 + 8 + 1;
  // The file holds the header, the two records and one trailing 0x1A byte: 162 + 62 + 1 = 225.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(headerSize + 2 * recordSize + 1));
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_EQ(bytes[4], 2);  // record count
  // Only the low byte of each size is checked, which is enough here because 162 and 31 are both
  // below 256.
  EXPECT_EQ(static_cast<unsigned char>(bytes[8]), headerSize);
  EXPECT_EQ(static_cast<unsigned char>(bytes[10]), recordSize);
  EXPECT_EQ(bytes.substr(headerSize - 2, 2), std::string("\x0D\0", 2));
  EXPECT_EQ(bytes.back(), 0x1A);
  // Reads as a blank delete flag, "Ann" padded to 12, -12.5 right-aligned in 9 with two decimals
  // as "   -12.50", the date as YYYYMMDD, then T.
  EXPECT_EQ(bytes.substr(headerSize, recordSize), " Ann            -12.5019610203T");
  // The second record was appended and committed untouched, so it is all spaces, which reads back
  // below as an empty date and an amount of 0.
  EXPECT_EQ(bytes.substr(headerSize + recordSize, recordSize), std::string(recordSize, ' '));

  db::DbServer again(table_.string(), true, true);
  EXPECT_EQ(again.RecCount(), 2);
  // Character fields come back padded with spaces to their full width of 12.
  EXPECT_EQ(again.FieldGet("NAME").string(), "Ann         ");
  EXPECT_EQ(again.FieldGet("AMOUNT").number(), -12.5);
  EXPECT_EQ(again.FieldGet("BORN").date(), rt::Date::fromYmd(1961, 2, 3));
  EXPECT_TRUE(again.FieldGet("ACTIVE").logic());
  again.GoTo(2);
  EXPECT_TRUE(again.FieldGet("BORN").date().empty());
  EXPECT_EQ(again.FieldGet("AMOUNT").number(), 0);
}

// The other programs on Linux look for ".dbf" and ".ntx" in lower case; a file in capitals
// that another program made is still found by a name without extension.
TEST_F(RoundTrip, NamesWithoutAnExtensionGetLowerCaseOnes) {
  db::DbServer::DBCreate((dir_ / "Rates").string(), Fields{{"CODE", 'C', 4, 0}});
  {
    db::DbServer server((dir_ / "Rates").string(), false, false);
    ASSERT_TRUE(server.Used());
    ASSERT_TRUE(server.CreateOrder((dir_ / "Code").string(), "CODE"));
  }
  fs::copy_file(dir_ / "Rates.dbf", dir_ / "OLD.DBF");
  fs::copy_file(dir_ / "Code.ntx", dir_ / "OLDCODE.NTX");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
  // Exactly these four names are in the directory: the created files got lower-case extensions,
  // and no other file was left beside them.
  EXPECT_EQ(names, (std::set<std::string>{"Code.ntx", "OLD.DBF", "OLDCODE.NTX", "Rates.dbf"}));
  // "old" and "oldcode" carry no extension, so they must still find OLD.DBF and OLDCODE.NTX, whose
  // names are in capitals.
  db::DbServer old((dir_ / "old").string(), false, false);
  ASSERT_TRUE(old.Used());
  EXPECT_TRUE(old.SetIndex((dir_ / "oldcode").string()));
}

TEST_F(RoundTrip, StructureArrayCreatesTheSameLayout) {
  db::DbServer people(dbtest::fixture("people.dbf").string(), true, true);
  rt::ArrayRef structure = people.DBStruct();
  db::DbServer::DBCreate(table_.string(), *structure);
  db::DbServer copy(table_.string(), false, false);
  ASSERT_TRUE(copy.Status().empty());
  EXPECT_EQ(copy.RecSize(), people.RecSize());
  EXPECT_EQ(copy.HeaderSize(), people.HeaderSize());
  rt::ArrayRef again = copy.DBStruct();
  ASSERT_EQ(again->size(), structure->size());
  // Each row of the structure array has four entries, and every one must match between the fixture
  // and the copy built from its array.
  for (size_t i = 0; i < again->size(); ++i)
    for (size_t j = 0; j < 4; ++j)
      EXPECT_EQ((*(*again)[i].array())[j], (*(*structure)[i].array())[j]);
  // A field name with a space, an unknown type letter and an empty field list are each refused
  // with a RuntimeError.
  EXPECT_THROW(db::DbServer::DBCreate(table_.string(), Fields{{"BAD NAME", 'C', 5, 0}}),
               rt::RuntimeError);
  EXPECT_THROW(db::DbServer::DBCreate(table_.string(), Fields{{"X", 'Q', 5, 0}}), rt::RuntimeError);
  EXPECT_THROW(db::DbServer::DBCreate(table_.string(), Fields{}), rt::RuntimeError);
}

// A numeric column reads what its text says, written as we write numbers or otherwise; records
// whose values agree give one value image, whatever their bytes.
TEST_F(RoundTrip, NumbersReadAsTheirTextSays) {
  const std::vector<std::string> texts = {"",
                                          "0",
                                          "-0",
                                          "+1.5",
                                          "1.",
                                          ".5",
                                          "-.5",
                                          "0.1",
                                          "0.3",
                                          "-12.25",
                                          "999999999.9999",
                                          "123456789012345",
                                          "1234567890123456",
                                          "0.000000000000001",
                                          "12a",
                                          "1.2.3",
                                          "1e3",
                                          "-",
                                          "-0.0000",
                                          "  00042.50",
                                          "1.50"};
  // N is 19 wide with 4 decimals, so the longest text, 16 characters, fits. The C column only
  // widens the record.
  db::DbServer::DBCreate(table_.string(), {{"N", 'N', 19, 4}, {"C", 'C', 2, 0}});
  {
    db::DbServer server(table_.string(), false, false);
    for (size_t i = 0; i < texts.size(); ++i) server.Append();
    server.Commit();
  }
  {  // each text right-aligned in its record, as other programs may leave it
    // Writes straight into the file: the offset is the header size, plus i records, plus 1 to skip
    // the delete flag. N is the first field, so its 19 bytes start there.
    std::fstream file(table_, std::ios::in | std::ios::out | std::ios::binary);
    db::DbServer probe(table_.string(), true, true);
    for (size_t i = 0; i < texts.size(); ++i) {
      std::string field(19, ' ');
      field.replace(19 - texts[i].size(), texts[i].size(), texts[i]);
      file.seekp(probe.HeaderSize() + static_cast<std::streamoff>(i) * probe.RecSize() + 1);
      file.write(field.data(), 19);
    }
  }
  db::DbServer server(table_.string(), true, true);
  std::vector<std::string> images;
  for (size_t i = 0; i < texts.size(); ++i) {
    server.GoTo(static_cast<int32_t>(i + 1));
    std::string_view text = texts[i];
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double expected = 0;
    // from_chars reads the longest valid prefix: "12a" gives 12, "1.2.3" gives 1.2, "1e3" gives
    // 1000. For "" and "-" nothing parses and expected stays at 0.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const double read = server.FieldGet("N").number();
    EXPECT_EQ(read, expected) << '"' << texts[i] << '"';
    // The sign bit is checked too, so "-0" and "-0.0000" must read as negative zero.
    EXPECT_EQ(std::signbit(read), std::signbit(expected)) << '"' << texts[i] << '"';
    // Adds an image of the current record as a new string, so images[i] belongs to record i+1.
    server.AppendValueImage(images.emplace_back());
  }
  EXPECT_EQ(images[0], images[1]);   // blank and 0
  EXPECT_EQ(images[1], images[2]);   // 0 and -0
  EXPECT_EQ(images[3], images[20]);  // +1.5 and 1.50
  EXPECT_NE(images[7], images[8]);   // 0.1 and 0.3
  EXPECT_EQ(images[0], images[18]);  // blank and -0.0000
}

TEST_F(RoundTrip, BadValuesAreRefusedAndNothingIsLost) {
  // N is 4 wide with 1 decimal: 12.5 fits exactly as "12.5", while 123.0 would need the five
  // characters "123.0".
  db::DbServer::DBCreate(table_.string(), {{"NAME", 'C', 4, 0}, {"N", 'N', 4, 1}});
  db::DbServer server(table_.string(), false, false);
  server.Append();
  server.FieldPut("N", rt::Value(12.5));
  EXPECT_THROW(server.FieldPut("N", rt::Value(123.0)), rt::RuntimeError);  // too wide
  EXPECT_THROW(server.FieldPut("N", rt::Value("x")), rt::RuntimeError);
  EXPECT_THROW(server.FieldPut("NAME", rt::Value(1)), rt::RuntimeError);
  EXPECT_THROW(server.FieldGet("NOSUCH"), rt::RuntimeError);
  // None of the refused puts changed the field, so it still reads 12.5.
  EXPECT_EQ(server.FieldGet("N").number(), 12.5);
  // A character value that is too long is cut to the width of 4, not refused, and FieldPut returns
  // the value actually stored.
  EXPECT_EQ(server.FieldPut("NAME", rt::Value("abcdef")).string(), "abcd");
}

// Indexes kept current through appends, key changes and deletions match fresh builds, for
// the reference file's indexes and for ones we make.
class SeededRoundTrip : public RoundTrip, public testing::WithParamInterface<uint32_t> {};

TEST_P(SeededRoundTrip, MaintainedIndexesMatchFreshBuilds) {
  fs::copy_file(dbtest::fixture("people.dbf"), table_);
  struct Def {
    std::string file, key, cond;
    bool unique, descending;
  };
  // Besides plain keys, the set covers a descending order, a unique order, a conditional order and
  // a key that includes the record number.
  std::vector<Def> defs = {{"name.ntx", "UPPER(NAME)", "", false, false},
                           {"amount.ntx", "AMOUNT", "", false, false},
                           {"born.ntx", "BORN", "", false, false},
                           {"namedesc.ntx", "NAME", "", false, true},
                           {"cityuniq.ntx", "CITY", "", true, false},
                           {"namefor.ntx", "NAME", "AMOUNT > 0", false, false},
                           {"cityrec.ntx", "CITY+DESCEND(STR(RECNO(),6))", "", false, false}};
  for (const Def& d : defs) {
    fs::copy_file(dbtest::fixture(d.file), dir_ / d.file);
    // Write permission is added to each copy so that the server can update the indexes and the
    // table.
    fs::permissions(dir_ / d.file, fs::perms::owner_write, fs::perm_options::add);
  }
  fs::permissions(table_, fs::perms::owner_write, fs::perm_options::add);
  {
    db::DbServer server(table_.string(), true, false);
    ASSERT_TRUE(server.Status().empty());
    for (const Def& d : defs) ASSERT_TRUE(server.SetIndex((dir_ / d.file).string())) << d.file;
    std::mt19937 random(GetParam());
    const char* cities[] = {"ALBANY", "DOVER", "", "BUFFALO", "ZEBRA"};
    // Over 700 steps, every third step appends a record, and the rest lock and change a random
    // existing record. Every fourth step also sets BORN, and every eleventh deletes the record.
    for (int i = 0; i < 700; ++i) {
      bool add = i % 3 == 0;
      if (add) {
        ASSERT_TRUE(server.Append());
      } else {
        // random() % RecCount gives 0 to RecCount-1, so adding 1 gives a valid record number from
        // 1 to RecCount.
        server.GoTo(1 + static_cast<int32_t>(random() % server.RecCount()));
        ASSERT_TRUE(server.LockCurrentRecord());
      }
      server.FieldPut("NAME", rt::Value("N" + std::to_string(random() % 200)));
      server.FieldPut("CITY", rt::Value(cities[random() % 5]));
      // Amounts run from -100.00 to 100.00, so records move into and out of the AMOUNT > 0
      // condition. Names from N0 to N199 and a blank city give plenty of duplicate keys.
      server.FieldPut("AMOUNT", rt::Value(static_cast<double>(random() % 20001) / 100 - 100));
      if (i % 4 == 0) server.FieldPut("BORN", rt::Value(rt::Date::fromYmd(1930 + i % 80, 1, 2)));
      if (i % 11 == 0) server.Delete();
      server.Commit();
      server.Unlock();
    }
  }
  for (const Def& d : defs) {
    db::DbServer maintained(table_.string(), true, true);
    ASSERT_TRUE(maintained.SetIndex((dir_ / d.file).string()));
    EXPECT_EQ(walk(maintained),
              freshOrder(table_, dir_ / ("fresh_" + d.file), d.key, d.cond, d.unique, d.descending))
        << d.file;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededRoundTrip, testing::ValuesIn(test::seeds({7})),
                         test::seedName);

TEST_F(RoundTrip, SeekAndSoftSeekOnOurOwnIndex) {
  db::DbServer::DBCreate(table_.string(), {{"CODE", 'N', 6, 1}, {"NAME", 'C', 8, 0}});
  db::DbServer server(table_.string(), false, false);
  ASSERT_TRUE(server.CreateOrder((dir_ / "code").string(), "CODE"));
  // The six values become records 1 to 6 in this order, so -3.0 is record 2 and 5.5 is record 1.
  for (double v : {5.5, -3.0, 100.0, -12.5, 0.0, 42.0}) {
    server.Append();
    server.FieldPut("CODE", rt::Value(v, 1));
    server.FieldPut("NAME", rt::Value("R" + std::to_string(server.RecNo())));
    server.Commit();
  }
  std::vector<double> order;
  for (server.GoTop(); !server.EoF(); server.Skip(1))
    order.push_back(server.FieldGet("CODE").number());
  EXPECT_EQ(order, (std::vector<double>{-12.5, -3.0, 0.0, 5.5, 42.0, 100.0}));
  EXPECT_TRUE(server.Seek(rt::Value(-3)));
  EXPECT_EQ(server.RecNo(), 2);
  // A hard seek that misses goes to EoF, at record 7, which is one past the six records.
  EXPECT_FALSE(server.Seek(rt::Value(1), false));
  EXPECT_TRUE(server.EoF());
  EXPECT_EQ(server.RecNo(), 7);
  // A soft seek that misses stops at the next higher key instead: 1 lands on 5.5.
  EXPECT_FALSE(server.Seek(rt::Value(1), true));
  EXPECT_FALSE(server.EoF());
  EXPECT_EQ(server.FieldGet("CODE").number(), 5.5);
  // SetSoftSeek returns the previous setting, which is restored afterwards. While the switch is
  // on, a seek that passes no soft flag behaves softly, so 43 lands on 100.
  bool soft = db::SetSoftSeek(true);  // the program-wide switch
  EXPECT_FALSE(server.Seek(rt::Value(43)));
  EXPECT_EQ(server.FieldGet("CODE").number(), 100);
  db::SetSoftSeek(soft);

  ASSERT_TRUE(server.CreateOrder((dir_ / "name").string(), "NAME", "", false, true));
  // Orders can be chosen by a string or by a symbol, matched here against the index file names
  // regardless of case.
  EXPECT_TRUE(server.SetOrder(rt::Value("Code")));
  EXPECT_EQ(server.IndexOrd(), 1);
  EXPECT_TRUE(server.SetOrder(rt::Value(rt::Symbol("NAME"))));
  EXPECT_EQ(server.IndexOrd(), 2);
  // An unknown name is refused, and the NAME order stays in force, as the seek that follows shows.
  EXPECT_FALSE(server.SetOrder(rt::Value("other")));
  EXPECT_TRUE(server.Seek(rt::Value("R4")));
  EXPECT_EQ(server.RecNo(), 4);
  server.GoTop();
  // NAME is descending, so the top is the highest name, R6, padded to 8.
  EXPECT_EQ(server.FieldGet("NAME").string(), "R6      ");
}

}  // namespace
