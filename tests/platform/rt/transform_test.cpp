/*
 * Checks Transform, which formats a value by a picture. In the picture, 9 is a digit slot, ','
 * groups digits, '.' marks the decimals and '$' is a prefix. The '@' functions are Z (blank on
 * zero), B (left-justify), E (swapped separators), R (insert literals) and !. LocaleGuard sets the
 * decimal and grouping characters that ',' and '.' are shown as. Each Case row goes through check.
 */
#include "platform/rt/transform.h"

#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "tests/platform/rt/locale_guard.h"

namespace rt {
namespace {

struct Case {
  Value value;
  const char* picture;
  const char* want;
};

// On failure, reports the picture and the value's type letter.
void check(const Case& c) {
  EXPECT_EQ(Transform(c.value, c.picture), c.want)
      << "picture \"" << c.picture << "\" of " << c.value.typeLetter();
}

TEST(Transform, NumberPicturesWithCommaGrouping) {
  LocaleGuard locale('.', ',');
  // A number that does not fit fills every position with stars: 1234567890 needs ten digits, so
  // all eleven positions become stars. A minus sign takes a slot, so -12 in "99" also overflows.
  // Decimals round, so 1234.567 gives 1,234.57. An empty picture gives 13 positions here.
  const Case cases[] = {
      {Value(1234567), "999,999,999", "  1,234,567"},
      {Value(1234), "999,999,999", "      1,234"},
      {Value(5), "999,999,999", "          5"},
      {Value(0), "999,999,999", "          0"},
      {Value(-1234), "999,999,999", "     -1,234"},
      {Value(1234567890), "999,999,999", "***********"},
      {Value(1234.567, 3), "999,999.99", "  1,234.57"},
      {Value(0.5, 1), "999.99", "  0.50"},
      {Value(0.5, 1), ".99", ".50"},
      {Value(-12), "99", "**"},
      {Value(-123), "9,999", " -123"},
      {Value(-5), "$99", "$-5"},
      {Value(-5), "$9", "$*"},
      {Value(42), "$999", "$ 42"},
      {Value(0), "@Z 999,999", "       "},
      {Value(42), "@B 9999", "42  "},
      {Value(1234.5, 2), "@E 999,999.99", "  1.234,50"},
      {Value(12.5, 2), "", "        12.50"},
      {Value(12.5, 2), "@E", "        12,50"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Transform, NumberPicturesFollowTheLocaleSeparators) {
  // With ',' as the decimal and '.' as the grouping character, the same pictures swap their
  // separators.
  LocaleGuard locale(',', '.');
  const Case cases[] = {
      {Value(1234567), "999,999,999", "  1.234.567"},
      {Value(1234.5, 2), "999,999.99", "  1.234,50"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Transform, TextPictures) {
  LocaleGuard locale;
  // Without @R, a literal in the picture takes the place of a character: '-' hides the "1" and the
  // last position is blank. A picture also cuts text to its own length.
  const Case cases[] = {
      {Value("abc"), "", "abc"},
      {Value("abc"), "@!", "ABC"},
      {Value("abcd"), "!XX", "Abc"},
      {Value("ab"), "XXXX", "ab  "},
      {Value("5551234"), "999-9999", "555-234 "},
      {Value("5551234"), "@R 999-9999", "555-1234"},
      {Value("ab1"), "@! AAA", "AB1"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Transform, OtherTypes) {
  LocaleGuard locale;
  // Logicals show as T or F, or as Y or N under "Y". NIL gives "" whatever the picture, and an
  // array raises.
  EXPECT_EQ(Transform(Value(Date::fromYmd(2015, 3, 12)), ""), "03/12/2015");
  EXPECT_EQ(Transform(Value(true), ""), "T");
  EXPECT_EQ(Transform(Value(false), "Y"), "N");
  EXPECT_EQ(Transform(Value(), "999"), "");
  EXPECT_THROW(Transform(Value(makeArray()), ""), RuntimeError);
}

}  // namespace
}  // namespace rt
