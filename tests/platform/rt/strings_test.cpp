/*
 * Checks the xBase-style string functions in rt: padding, trimming, ASCII-only case change,
 * 1-based searching and splicing, Empty per value type, and AsString.
 */
#include "platform/rt/strings.h"

#include <gtest/gtest.h>

#include "tests/platform/rt/locale_guard.h"

namespace rt {
namespace {

// A string longer than the width is cut: PadR and PadC keep the left part and PadL the right. A
// width or count of zero or below gives "". PadC puts the odd spare blank on the right: "ab" at 5
// leaves 3 blanks, 1 before and 2 after.
TEST(Strings, Padding) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {PadR("abc", 5), "abc  "},
      {PadR("abcdef", 3), "abc"},
      {PadR("abc", 0), ""},
      {PadR("abc", -2), ""},
      {PadR("ab", 4, '*'), "ab**"},
      {PadL("abc", 5), "  abc"},
      {PadL("abcdef", 3), "def"},
      {PadC("ab", 5), " ab  "},
      {PadC("abcdef", 4), "abcd"},
      {Space(3), "   "},
      {Space(-1), ""},
      {Replicate("ab", 3), "ababab"},
      {Replicate("ab", 0), ""},
      {Replicate("ab", -3), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Strings, TrimmingRemovesBlanksOnly) {
  EXPECT_EQ(AllTrim("  a b  "), "a b");
  // Trim removes trailing blanks only, as RTrim does. A tab is not a blank, so RTrim("a \t ")
  // stops at the tab.
  EXPECT_EQ(Trim("  a  "), "  a");
  EXPECT_EQ(RTrim("a \t "), "a \t");
  EXPECT_EQ(LTrim("  a  "), "a  ");
  EXPECT_EQ(AllTrim("    "), "");
  EXPECT_EQ(AllTrim(""), "");
}

TEST(Strings, CaseChangesAsciiLettersOnly) {
  // Bytes above 127, such as 0xE9, pass unchanged.
  EXPECT_EQ(Upper("abz\xe9-1"), "ABZ\xe9-1");
  EXPECT_EQ(Lower("ABZ\xc9-1"), "abz\xc9-1");
}

// Positions are 1-based and 0 counts as 1. A negative start counts from the end: -2 on seven
// characters is position 6, giving "fg". A start before the first character is clamped to 1, so -9
// with count 2 gives "ab". A count past the end is cut off, and a start past the end gives "".
TEST(Strings, SubStrFollowsXBaseRules) {
  struct Case {
    int start, count;
    std::string want;
  } cases[] = {
      {1, 3, "abc"}, {2, 2, "bc"}, {0, 2, "ab"}, {-2, 5, "fg"}, {-3, 1, "e"}, {-9, 2, "ab"},
      {7, 5, "g"},   {8, 1, ""},   {99, 1, ""},  {3, 0, ""},    {3, -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SubStr("abcdefg", c.start, c.count), c.want) << c.start << "," << c.count;
  EXPECT_EQ(SubStr("abcdefg", 5), "efg");
  EXPECT_EQ(SubStr("abcdefg", -2), "fg");
  EXPECT_EQ(Left("abc", 2), "ab");
  EXPECT_EQ(Left("abc", 9), "abc");
  EXPECT_EQ(Left("abc", -1), "");
  EXPECT_EQ(Right("abc", 2), "bc");
  EXPECT_EQ(Right("abc", 9), "abc");
  EXPECT_EQ(Right("abc", -1), "");
}

TEST(Strings, Searching) {
  // At and RAt give the 1-based position of the first and last match, or 0. An empty search text
  // never matches.
  EXPECT_EQ(At("b", "abcb"), 2);
  EXPECT_EQ(RAt("b", "abcb"), 4);
  EXPECT_EQ(At("x", "abc"), 0);
  EXPECT_EQ(At("", "abc"), 0);
  EXPECT_EQ(RAt("", "abc"), 0);
  EXPECT_EQ(Len("abc"), 3);
}

TEST(Strings, StrTranAndStuff) {
  EXPECT_EQ(StrTran("a.b.c", "."), "abc");
  EXPECT_EQ(StrTran("a.b.c", ".", "--"), "a--b--c");
  // The fourth argument is the first occurrence to replace and the fifth is how many to replace.
  EXPECT_EQ(StrTran("a.b.c.d", ".", "-", 2), "a.b-c-d");
  EXPECT_EQ(StrTran("a.b.c.d", ".", "-", 1, 2), "a-b-c.d");
  EXPECT_EQ(StrTran("aaa", "", "x"), "aaa");
  // Stuff removes 3 characters at position 2 ("bcd") and inserts "XY". A start past the end
  // appends, and start 0 inserts at the front.
  EXPECT_EQ(Stuff("abcdef", 2, 3, "XY"), "aXYef");
  EXPECT_EQ(Stuff("abc", 9, 1, "Z"), "abcZ");
  EXPECT_EQ(Stuff("abc", 2, 99, ""), "a");
  EXPECT_EQ(Stuff("abc", 0, 0, "Z"), "Zabc");
}

// Blank-only text, including tabs and line ends, counts as empty. An array holding a NIL does not.
TEST(Strings, EmptyPerType) {
  for (const Value& v : {Value(), Value(false), Value(0), Value(0.0, 2), Value(""),
                         Value(" \t\r\n"), Value(Date()), Value(makeArray())})
    EXPECT_TRUE(Empty(v)) << v.typeLetter();
  for (const Value& v : {Value(true), Value(-1), Value(0.01, 2), Value(" x"),
                         Value(Date::fromYmd(2015, 3, 12)), Value(makeArray({Value()}))})
    EXPECT_FALSE(Empty(v)) << v.typeLetter();
}

TEST(Strings, AsString) {
  LocaleGuard locale;
  EXPECT_EQ(AsString(Value()), "NIL");
  EXPECT_EQ(AsString(Value(true)), ".T.");
  EXPECT_EQ(AsString(Value(42)), "42");
  // A number shows its stored decimals, a date shows as MM/DD/YYYY, and a symbol shows
  // upper-cased.
  EXPECT_EQ(AsString(Value(-1.5, 2)), "-1.50");
  EXPECT_EQ(AsString(Value("x ")), "x ");
  EXPECT_EQ(AsString(Value(Date::fromYmd(2015, 3, 12))), "03/12/2015");
  EXPECT_EQ(AsString(Value(Symbol("abc"))), "ABC");
}

}  // namespace
}  // namespace rt
