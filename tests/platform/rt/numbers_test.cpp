#include "platform/rt/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/rt/strings.h"
#include "tests/platform/rt/locale_guard.h"

namespace rt {
namespace {

TEST(Numbers, StrWidthsAndRounding) {
  LocaleGuard locale;
  struct Case {
    std::string got, want;
  } cases[] = {
      {Str(Value(42)), "        42"},
      {Str(Value(-42)), "       -42"},
      {Str(Value(12.5, 2)), "        12.50"},
      {Str(Value(1.0 / 3, 4)), "         0.3333"},
      {Str(Value(12345678901LL)), "         12345678901"},
      {Str(Value(3.7, 1), 5), "    4"},
      {Str(Value(12.5, 2), 6, 2), " 12.50"},
      {Str(Value(2.675, 3), 6, 2), "  2.68"},
      {Str(Value(-2.5, 1), 4, 0), "  -3"},
      {Str(Value(1.005, 3), 5, 2), " 1.01"},
      {Str(Value(-0.001, 3), 6, 2), "  0.00"},
      {Str(Value(99999), 4), "****"},
      {Str(Value(9.996, 3), 4, 2), "****"},
      {Str(Value(0.5, 1), 3, 2), "***"},  // the leading zero is never left out to fit
      {Str(Value(-0.5, 1), 4, 2), "****"},
      {Str(Value(7), 0), ""},
      {Str(Value(7), 5, 2000000000), "*****"},
      {Str(Value(1234.5, 1), 8, -1), "    1235"},
      {Str(Value(0.285 * 100, 1), 3, 0), " 29"},   // 28.499999999999996: noise decides nothing
      {Str(Value(8898.335, 3), 7, 2), "8898.34"},  // half away from zero in decimal
      {Str(Value(1234567890123456.0, 0), 16), "1234567890123456"},  // more than 15 digits kept
      {Str(Value(12345678901234.56, 2), 17, 2), "12345678901234.56"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Str(value, width, decimals) as the other programs give it (fixtures/peer/str_fit.csv):
// a number whose text does not fit its width with the leading zero of a fraction is asterisks.
TEST(Numbers, StrFitsAsTheOtherProgramsDo) {
  LocaleGuard locale;
  std::ifstream in(std::filesystem::path(TAXSYNC_FIXTURES) / "peer" / "str_fit.csv");
  std::string line;
  std::getline(in, line);  // value,width,decimals,text
  int cases = 0;
  for (; std::getline(in, line); ++cases) {
    std::stringstream cells(line);
    std::string value, width, decimals, text;
    std::getline(cells, value, ',');
    std::getline(cells, width, ',');
    std::getline(cells, decimals, ',');
    std::getline(cells, text);
    const std::size_t point = value.find('.');
    const int shown = point == std::string::npos ? 0 : static_cast<int>(value.size() - point - 1);
    EXPECT_EQ(
        "[" + Str(Value(std::stod(value), shown), std::stoi(width), std::stoi(decimals)) + "]",
        text)
        << line;
  }
  EXPECT_EQ(cases, 550);
}

// A number read from a text of more digits than a double carries keeps them: Str at its
// decimals gives the text back, at fewer it rounds the text's own digits.
TEST(Numbers, StrOfExactDigits) {
  LocaleGuard locale;
  const Value cents(Float{1234567890123456.75, 2, 123456789012345679});  // "1234567890123456.79"
  EXPECT_EQ(Str(cents, 19, 2), "1234567890123456.79");
  EXPECT_EQ(Str(cents, 19, 1), " 1234567890123456.8");
  EXPECT_EQ(Str(Value(Float{-97425937833279.625, 2, 9742593783327963}), 18, 2),
            "-97425937833279.63");
}

TEST(Numbers, StrUsesTheLocaleDecimalSeparator) {
  LocaleGuard locale(',', '.');
  EXPECT_EQ(Str(Value(12.5, 2), 6, 2), " 12,50");
  EXPECT_EQ(Str(Value(12.5, 2), 6, 2, '.'), " 12.50");
  EXPECT_EQ(StrZero(Value(-1.5, 1), 6, 1), "-001,5");
}

TEST(Numbers, StrZero) {
  LocaleGuard locale;
  EXPECT_EQ(StrZero(Value(42), 5), "00042");
  EXPECT_EQ(StrZero(Value(-42), 5), "-0042");
  EXPECT_EQ(StrZero(Value(3.14159, 5), 6, 2), "003.14");
  EXPECT_EQ(StrZero(Value(123456), 5), "*****");
  EXPECT_EQ(StrZero(Value(12345), 5), "12345");
}

TEST(Numbers, ValTakesDecimalsFromTheText) {
  LocaleGuard locale(',', '.');
  struct Case {
    const char* text;
    double value;
    int decimals;
    bool integer;
  } cases[] = {
      {"12", 12, 0, true},      {"  -12.50xyz", -12.5, 2, false},
      {"12,5", 12.5, 1, false}, {"+7", 7, 0, true},
      {".25", 0.25, 2, false},  {"abc", 0, 0, true},
      {"", 0, 0, true},         {"-", 0, 0, true},
      {"5.", 5, 0, true},       {"99999999999", 99999999999.0, 0, false},
  };
  for (const auto& c : cases) {
    const Value v = Val(c.text);
    EXPECT_DOUBLE_EQ(v.number(), c.value) << c.text;
    EXPECT_EQ(v.decimals(), c.decimals) << c.text;
    EXPECT_EQ(v.isInteger(), c.integer) << c.text;
  }
}

TEST(Numbers, RoundIntAbs) {
  EXPECT_DOUBLE_EQ(Round(Value(2.675, 3), 2).number(), 2.68);
  EXPECT_EQ(Round(Value(2.675, 3), 2).decimals(), 2);
  EXPECT_DOUBLE_EQ(Round(Value(-2.5, 1), 0).number(), -3);
  EXPECT_TRUE(Round(Value(-2.5, 1), 0).isInteger());
  EXPECT_DOUBLE_EQ(Round(Value(1250), -2).number(), 1300);
  EXPECT_DOUBLE_EQ(Round(Value(1.5, 1), 2000000000).number(), 1.5);
  EXPECT_DOUBLE_EQ(Round(Value(1.5, 1), -2000000000).number(), 0);
  EXPECT_EQ(Int(Value(-3.9, 1)), Value(-3));
  EXPECT_TRUE(Int(Value(7.2, 1)).isInteger());
  EXPECT_EQ(Abs(Value(-4)), Value(4));
  EXPECT_EQ(Abs(Value(-4.25, 2)).decimals(), 2);
  EXPECT_DOUBLE_EQ(Abs(Value(INT32_MIN)).number(), 2147483648.0);
}

// The README's numbers paragraph, its lines joined: where ours and theirs differ.
std::string readmeNumberDifferences() {
  std::ifstream in(std::filesystem::path(TAXSYNC_FIXTURES) / ".." / ".." / "README.md");
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = std::regex_replace(whole.str(), std::regex("\n *"), " ");
  const std::size_t from = text.find("- half-cent amounts:");
  return from == std::string::npos ? ""
                                   : text.substr(from, text.find(" - The browser", from) - from);
}

// The half-cent amounts and the Str() cases the README names behave here as it says: each of
// the ten amounts, of either sign, rounds half away from zero, and Str() with decimals not
// less than the width is asterisks, at width 1 too.
TEST(Numbers, TheReadmesDifferencesHoldHere) {
  LocaleGuard locale;
  const std::string said = readmeNumberDifferences();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(said, match, std::regex("the other way there: (.*?) and their")))
      << said;
  std::vector<std::string> amounts;
  std::stringstream list(match[1].str());
  for (std::string amount; std::getline(list, amount, ',');) amounts.push_back(AllTrim(amount));
  EXPECT_EQ(amounts, (std::vector<std::string>{"0.815", "0.955", "8.165", "8.415", "8.665", "8.915",
                                               "9.165", "9.415", "9.665", "9.915"}));
  for (const std::string& amount : amounts) {
    const long thousandths = std::lround(std::stod(amount) * 1000);
    char away[32];
    std::snprintf(away, sizeof away, "%ld.%02ld", (thousandths + 5) / 1000,
                  (thousandths + 5) / 10 % 100);
    EXPECT_EQ(AllTrim(Str(Value(std::stod(amount), 3), 10, 2)), away) << amount;
    EXPECT_EQ(AllTrim(Str(Value(-std::stod(amount), 3), 10, 2)), "-" + std::string(away)) << amount;
  }
  // "x is a there, b here": ours is b.
  const std::regex example("(\\d+\\.\\d+) is (\\d+\\.\\d+) there, (\\d+\\.\\d+) here");
  int examples = 0;
  for (std::sregex_iterator it(said.begin(), said.end(), example), end; it != end; ++it, ++examples)
    EXPECT_EQ(AllTrim(Str(Value(std::stod((*it)[1]), 3), 12, 2)), (*it)[3].str()) << (*it)[0];
  EXPECT_EQ(examples, 2);

  ASSERT_NE(said.find("(Str(0.5, 1, 1) is \"1\" there, \"*\" here)"), std::string::npos) << said;
  EXPECT_EQ(Str(Value(0.5, 1), 1, 1), "*");
  const std::regex strCase("Str\\((\\d+\\.\\d+), (\\d), (\\d)\\)");
  int cases = 0;
  for (std::sregex_iterator it(said.begin(), said.end(), strCase), end; it != end; ++it, ++cases) {
    const int width = std::stoi((*it)[2]);
    EXPECT_GE(std::stoi((*it)[3]), width) << (*it)[0];
    EXPECT_EQ(Str(Value(std::stod((*it)[1]), 2), width, std::stoi((*it)[3])),
              std::string(width, '*'))
        << (*it)[0];
  }
  EXPECT_EQ(cases, 4);
}

}  // namespace
}  // namespace rt
