// Numbers in numeric fields and keys as the office's other programs write and seek them:
// rounded half away from zero in decimal at the field's decimals, no negative zero, a number
// too wide refused with the width error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/numbers.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/seeds.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

struct NumberCase {
  int width = 0, decimals = 0;
  std::string value;    // as typed: "-0.00" keeps its sign and decimals
  std::string written;  // the field's bytes; empty: the width error
};

// The number a text stands for, with as many decimals as it shows; "-0" stays negative zero.
rt::Value numberOf(const std::string& text) {
  const std::size_t point = text.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return rt::Value(std::stod(text), decimals);
}

std::vector<NumberCase> recordedCases() {
  std::vector<NumberCase> cases;
  const auto lines = dbtest::readLines(dbtest::peerFixture("numbers.csv"));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto cells = dbtest::splitCsv(lines[i]);
    const bool error = cells[4] == "width error";
    cases.push_back({std::stoi(cells[0]), std::stoi(cells[1]), cells[2], error ? "" : cells[3]});
  }
  return cases;
}

class FieldNumbers : public testing::Test {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(false);
    dir_ = root_.drive('c');
  }
  void TearDown() override { rt::SetDeleted(hide_); }
  // A new table with one numeric field N of that shape, ordered on N (the index beside it,
  // named as the table without extension).
  fs::path table(int width, int decimals) {
    const std::string name = "n" + std::to_string(++tables_);
    const fs::path file = dir_ / (name + ".dbf");
    db::DbServer::DBCreate(file.string(), std::vector<db::FieldInfo>{{"N", 'N', width, decimals}});
    db::DbServer server(file.string(), false, false);
    EXPECT_TRUE(server.CreateOrder((dir_ / name).string(), "N"));
    return file;
  }
  test::TempRoot root_;
  fs::path dir_;
  bool hide_ = false;
  int tables_ = 0;
};

// Every number the other programs were seen to write, and the cases once written otherwise:
// the field holds their text, a Seek of the number finds it, and a number too wide is refused
// with the field kept as it was and found by no Seek.
TEST_F(FieldNumbers, NumbersAreWrittenAndSoughtAsTheOtherProgramsDo) {
  std::vector<NumberCase> cases = recordedCases();
  ASSERT_GT(cases.size(), 400u);
  const NumberCase more[] = {
      {4, 1, "-0.1", "-0.1"},
      {4, 1, "-0.9", "-0.9"},
      {6, 0, "-0.4", "     0"},
      {12, 2, "-0.001", "        0.00"},
      {12, 2, "-0.00", "        0.00"},
      {16, 0, "1234567890123456", "1234567890123456"},  // more than 15 digits stay as they are
      {17, 2, "12345678901234.56", "12345678901234.56"},
      {3, 1, "-0.5", ""},  // "-0.5" is 4 wide: the leading zero is never left out to fit
      {4, 2, "-0.5", ""},
      {4, 2, "0.5", "0.50"},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  std::map<std::pair<int, int>, std::vector<NumberCase>> byShape;
  for (const NumberCase& c : cases) byShape[{c.width, c.decimals}].push_back(c);

  for (const auto& [shape, shapeCases] : byShape) {
    const auto [width, decimals] = shape;
    const fs::path file = table(width, decimals);
    {
      db::DbServer server(file.string(), false, false);
      ASSERT_TRUE(server.SetIndex((file.parent_path() / file.stem()).string()));
      for (const NumberCase& c : shapeCases) {
        SCOPED_TRACE(std::to_string(width) + "," + std::to_string(decimals) + " " + c.value);
        ASSERT_TRUE(server.Append());
        server.FieldPut("N", rt::Value(7));
        const std::string kept = server.StoredText("N");
        if (c.written.empty()) {
          try {
            server.FieldPut("N", numberOf(c.value));
            ADD_FAILURE() << "no width error";
          } catch (const rt::RuntimeError& e) {
            EXPECT_EQ(e.error().genCode, rt::EG_DATAWIDTH);
          }
          EXPECT_EQ(server.StoredText("N"), kept);
        } else {
          server.FieldPut("N", numberOf(c.value));
        }
        server.Commit();
      }
    }
    db::DbServer reader(file.string(), true, true);
    ASSERT_TRUE(reader.SetIndex((file.parent_path() / file.stem()).string()));
    for (std::size_t i = 0; i < shapeCases.size(); ++i) {
      const NumberCase& c = shapeCases[i];
      SCOPED_TRACE(std::to_string(width) + "," + std::to_string(decimals) + " " + c.value);
      reader.GoTo(static_cast<int32_t>(i + 1));
      if (c.written.empty()) {
        EXPECT_EQ(reader.FieldGet("N").number(), 7);
        EXPECT_FALSE(reader.Seek(numberOf(c.value), false));
        EXPECT_TRUE(reader.EoF());
        continue;
      }
      EXPECT_EQ(reader.StoredText("N"), c.written);
      EXPECT_TRUE(reader.Seek(numberOf(c.value), false));
      EXPECT_EQ(reader.StoredText("N"), c.written);
    }
  }
}

// A Seek rounds its number as the field does; a number too wide for the key matches nothing
// (once it found the widest key), and a soft seek stops where the number would stand.
TEST_F(FieldNumbers, ASeekRoundsItsNumberAndFindsNoneTooWide) {
  struct Case {
    int width, decimals;
    std::vector<double> held;
    double sought;
    bool found;
    std::optional<double> softOn;  // the record a soft seek stops on; none: end of file
  };
  const Case cases[] = {
      {12, 2, {2.67, 2.68, 3}, 2.675, true, 2.68},
      {12, 2, {-2.68, -2.67, 3}, -2.675, true, -2.68},
      {6, 0, {12, 13, 14}, 12.5, true, 13},
      {6, 0, {-13, -12, 14}, -12.5, true, -13},
      {6, 0, {-5, 12, 999999}, 1000000, false, std::nullopt},
      {6, 0, {-5, 12, 999999}, 999999, true, 999999},
      {6, 0, {-99999, 12, 999999}, -1000000, false, -99999},
      {12, 2, {-5, 999999999.99}, 1e9, false, std::nullopt},
      {12, 2, {-99999999.99, 5}, -1e9, false, -99999999.99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "," + std::to_string(c.decimals) + " " +
                 std::to_string(c.sought));
    const fs::path file = table(c.width, c.decimals);
    db::DbServer server(file.string(), false, false);
    ASSERT_TRUE(server.SetIndex((file.parent_path() / file.stem()).string()));
    for (double v : c.held) {
      ASSERT_TRUE(server.Append());
      server.FieldPut("N", rt::Value(v, c.decimals));
      server.Commit();
    }
    const rt::Value sought(c.sought, c.decimals + 1);
    EXPECT_EQ(server.Seek(sought, false), c.found);
    EXPECT_EQ(server.EoF(), !c.found);
    if (c.found) {
      EXPECT_EQ(server.FieldGet("N").number(), *c.softOn);
    }
    EXPECT_EQ(server.Seek(sought, true), c.found);
    EXPECT_EQ(server.EoF(), !c.softOn);
    if (c.softOn) {
      EXPECT_EQ(server.FieldGet("N").number(), *c.softOn);
    }
  }
}

// The key a numeric field's text takes in an order on the field: zero-filled, and for a negative
// number each of those bytes c as 92 - c (',' for '0' ... '#' for '9'), so that byte order is
// numeric order.
std::string fieldKey(std::string text) {
  const bool negative = text.find('-') != std::string::npos;
  for (char& c : text) {
    if (c == ' ' || c == '-') c = '0';
    if (negative && c >= '0' && c <= '9') c = static_cast<char>(92 - c);
  }
  return text;
}

// A number of `digits` significant digits (15 to 19) with its point somewhere a field of
// width 19 with 2 decimals holds, sometimes negative; as text.
std::string longNumber(std::mt19937& random, int digits) {
  std::string text = std::to_string(std::uniform_int_distribution<int>(1, 9)(random));
  while (static_cast<int>(text.size()) < digits)
    text += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
  const bool negative = random() % 3 == 0;
  const int whole = std::uniform_int_distribution<int>(12, std::min(digits, 16 - negative))(random);
  if (whole < digits) text.insert(static_cast<std::size_t>(whole), 1, '.');
  return negative ? "-" + text : text;
}

// The text the other programs key a number with decimals by: that of its value as a double,
// not the text stored (stored 97425937833279.62 is held as ...279.625, keyed ...279.63). They
// read the value as the stored digits, one whole number, over a hundred.
std::string valueText(const std::string& stored) {
  std::string digits = stored;
  std::erase_if(digits, [](char c) { return c == '.' || c == ' ' || c == '-'; });
  const double magnitude = static_cast<double>(std::stoull(digits)) / 100;
  const double value = stored.find('-') == std::string::npos ? magnitude : -magnitude;
  return rt::KeyStr(rt::Value(rt::Float{value, 2}), static_cast<int>(stored.size()), 2, '.');
}
// Its key in an order on the field; a value too wide for it (9999999999999999.99 is held as
// 1e16) gets the widest key of its sign.
std::string valueKey(const std::string& stored) {
  const std::string text = valueText(stored);
  if (text[0] != '*') return fieldKey(text);
  return stored.find('-') == std::string::npos ? "9999999999999999.99" : "################.##";
}

// Orders over long numbers (AMT N19.2, CNT N19, NAME C4 "ABCD"), with the key each record's
// stored texts give: CNT's digits as they stand, AMT's value as a double.
struct LongOrder {
  const char* name;
  const char* key;
  std::string (*expected)(const std::string& amt, const std::string& cnt);
};
const LongOrder kLongOrders[] = {
    {"amt", "AMT", [](const std::string& amt, const std::string&) { return valueKey(amt); }},
    {"cnt", "CNT", [](const std::string&, const std::string& cnt) { return fieldKey(cnt); }},
    {"stramt", "STR(AMT)",
     [](const std::string& amt, const std::string&) { return valueText(amt); }},
    {"strcnt", "STR(CNT)", [](const std::string&, const std::string& cnt) { return cnt; }},
    {"strwide", "STR(AMT,19,2)",
     [](const std::string& amt, const std::string&) { return valueText(amt); }},
    {"joined", "STR(AMT)+NAME",
     [](const std::string& amt, const std::string&) { return valueText(amt) + "ABCD"; }},
};

class LongNumbers : public FieldNumbers {
 protected:
  fs::path create() {
    const fs::path file = dir_ / "long.dbf";
    db::DbServer::DBCreate(
        file.string(),
        std::vector<db::FieldInfo>{{"AMT", 'N', 19, 2}, {"CNT", 'N', 19, 0}, {"NAME", 'C', 4, 0}});
    return file;
  }
  void createOrders(db::DbServer& server) {
    for (const LongOrder& order : kLongOrders)
      ASSERT_TRUE(server.CreateOrder((dir_ / order.name).string(), order.key));
  }
  // Each order holds every record once, under the key its stored texts give.
  void expectKeysOfTheirTexts(const fs::path& file) {
    db::DbServer reader(file.string(), true, true);
    for (const LongOrder& order : kLongOrders) {
      db::NtxIndex ntx(dir_ / (std::string(order.name) + ".ntx"), true, true);
      int walked = 0;
      for (bool on = ntx.first(); on; on = ntx.next(), ++walked) {
        reader.GoTo(static_cast<int32_t>(ntx.currentRecord()));
        const std::string amt = reader.StoredText("AMT"), cnt = reader.StoredText("CNT");
        EXPECT_EQ(ntx.currentKey(), order.expected(amt, cnt))
            << order.key << " of record " << reader.RecNo() << ": " << amt << " " << cnt;
      }
      EXPECT_EQ(walked, reader.RecCount()) << order.key;
    }
  }
};

// Numbers of 15 to 19 significant digits written here: every order over them (the field, STR()
// of it, STR() with its width, STR() joined to a text) holds each record under the key its
// stored text gives.
class SeededLongNumbers : public LongNumbers, public testing::WithParamInterface<uint32_t> {};

TEST_P(SeededLongNumbers, KeysOfNumbersWrittenHereAreThoseOfTheirTexts) {
  const fs::path file = create();
  std::mt19937 random(GetParam());
  {
    db::DbServer server(file.string(), false, false);
    createOrders(server);
    for (int digits = 15; digits <= 19; ++digits) {
      for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(server.Append());
        const std::string amt = longNumber(random, digits);
        const std::string cnt = longNumber(random, digits);
        SCOPED_TRACE(amt + " " + cnt);
        server.FieldPut("AMT", numberOf(amt));
        server.FieldPut("CNT", rt::Value(std::stod(cnt), 0));
        server.FieldPut("NAME", rt::Value("ABCD"));
        ASSERT_TRUE(server.Commit());
      }
    }
  }
  expectKeysOfTheirTexts(file);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededLongNumbers, testing::ValuesIn(test::seeds({47})),
                         test::seedName);

// Long numbers as the other programs write them, some of which a double does not tell apart
// from their neighbours: ordered here, and their rows changed here, each record stays under
// the key of its stored text (the old key is found).
TEST_F(LongNumbers, KeysOfNumbersTheOtherProgramsWroteAreThoseOfTheirTexts) {
  const fs::path file = create();
  const std::pair<const char*, const char*> written[] = {
      {"  97425937833279.62", "9999999999999999999"},
      {"  97425937833279.63", "1234567890123456789"},
      {"  79023170649513.13", "-123456789012345678"},
      {"1234567890123456.79", "  12345678901234567"},
      {"-999999999999999.99", "  -9007199254740993"},
      {"9999999999999999.99", "   9007199254740993"},
  };
  {
    db::DbServer server(file.string(), false, false);
    for (std::size_t i = 0; i < std::size(written); ++i) {
      ASSERT_TRUE(server.Append());
      server.FieldPut("AMT", rt::Value(static_cast<int>(i) + 1));
      server.FieldPut("CNT", rt::Value(static_cast<int>(i) + 1));
      server.FieldPut("NAME", rt::Value("ABCD"));
      ASSERT_TRUE(server.Commit());
    }
  }
  std::string bytes = test::readFile(file);
  for (std::size_t i = 0; i < std::size(written); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::string amt = std::string(16 - number.size(), ' ') + number + ".00";
    const std::string cnt = std::string(19 - number.size(), ' ') + number;
    const std::size_t at = bytes.find(amt + cnt);
    ASSERT_NE(at, std::string::npos);
    const std::string theirs = std::string(written[i].first) + written[i].second;
    bytes.replace(at, theirs.size(), theirs);
  }
  std::ofstream(file, std::ios::binary) << bytes;
  {
    db::DbServer server(file.string(), false, false);
    createOrders(server);
  }
  expectKeysOfTheirTexts(file);
  {
    db::DbServer server(file.string(), false, false);
    for (const LongOrder& order : kLongOrders)
      ASSERT_TRUE(server.SetIndex((dir_ / order.name).string()));
    for (int32_t record = 1; record <= server.RecCount(); ++record) {
      server.GoTo(record);
      server.FieldPut("NAME", rt::Value("ABCD"));
      server.FieldPut("AMT", server.FieldGet("AMT"));
      ASSERT_TRUE(server.Commit());
    }
  }
  expectKeysOfTheirTexts(file);
}

}  // namespace
