// Numbers in numeric fields and keys as the office's other programs write and seek them:
// rounded half away from zero in decimal at the field's decimals, no negative zero, a number
// too wide refused with the width error.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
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

}  // namespace
