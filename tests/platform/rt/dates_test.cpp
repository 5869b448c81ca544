/*
 * Checks date conversion against the locale state: DToC and CToD follow the current date format
 * and a two-digit-year epoch, DToS and SToD always use an eight-character year-month-day form,
 * arithmetic gives the empty Date outside the calendar, and Today() takes its date from the
 * innermost FixedClock. LocaleGuard sets the separators and format a test runs under, while
 * SetDateFormat and SetEpoch change what later DToC and CToD calls read.
 */
#include "platform/rt/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/rt/locale_guard.h"
#include "tests/support/fixed_clock.h"

namespace rt {
namespace {

const Date kMarch12 = Date::fromYmd(2015, 3, 12);

TEST(Dates, DToCFollowsTheDateFormat) {
  // Each row pairs a format with kMarch12 written in it and with the empty Date's text, which
  // keeps the separators and puts blanks where the digits go; lowercase field letters behave like
  // uppercase ones.
  struct Case {
    const char* format;
    std::string date, empty;
  } cases[] = {
      {"MM/DD/YYYY", "03/12/2015", "  /  /    "}, {"DD.MM.YYYY", "12.03.2015", "  .  .    "},
      {"YYYY-MM-DD", "2015-03-12", "    -  -  "}, {"dd/mm/yyyy", "12/03/2015", "  /  /    "},
      {"YYYYMMDD", "20150312", "        "},
  };
  for (const auto& c : cases) {
    LocaleGuard locale('.', ',', c.format);
    EXPECT_EQ(DToC(kMarch12), c.date) << c.format;
    EXPECT_EQ(DToC(Date()), c.empty) << c.format;
    EXPECT_EQ(CToD(c.date), kMarch12) << c.format;
    EXPECT_TRUE(CToD(c.empty).empty()) << c.format;
  }
}

TEST(Dates, CToDReadsTwoDigitYearsFromTheEpoch) {
  LocaleGuard locale;
  struct Case {
    const char* text;
    int year;
  } cases[] = {
      {"01/02/09", 2009}, {"01/02/10", 1910}, {"01/02/99", 1999},
      {"01/02/00", 2000}, {"1/2/2009", 2009}, {"01/02/0009", 9},
  };
  // Under epoch 1910 a two-digit year yy becomes the year from 1910 to 2009 ending in yy: 09 gives
  // 2009 because 1909 precedes the epoch, and 10 gives 1910. Four-digit years, even 0009, are
  // taken as written.
  for (const auto& c : cases) EXPECT_EQ(CToD(c.text), Date::fromYmd(c.year, 1, 2)) << c.text;
  SetDateFormat("DD/MM/YY");
  // With epoch 1910 the two-digit "15" reads back as 1915, so this format does not round-trip
  // 2015.
  EXPECT_EQ(DToC(kMarch12), "12/03/15");
  EXPECT_EQ(CToD("12/03/15").year(), 1915);
  SetDateFormat("DD/MM/YY");
  EXPECT_EQ(DToC(Date::fromYmd(2015, 3, 12)), "12/03/15");
  EXPECT_EQ(CToD("12/03/15").year(), 1915);
  SetEpoch(1950);
  EXPECT_EQ(CToD("01/02/49").year(), 2049);
  EXPECT_EQ(CToD("01/02/50").year(), 1950);
}

TEST(Dates, CToDGivesTheEmptyDateForUnreadableText) {
  LocaleGuard locale('.', ',', "DD.MM.YYYY");
  // Rejected texts include day 31 of February, month 13, a missing year, day 00, a five-digit
  // year, and "20150312", which cut at the DD, MM and YYYY widths gives month 15.
  for (const char* text : {"", "   ", "abc", "31.02.2015", "12.13.2015", "12.03", "00.03.2015",
                           "12.03.20155", "20150312"})
    EXPECT_TRUE(CToD(text).empty()) << text;
  EXPECT_EQ(CToD(" 12.3.2015 "), kMarch12);
  EXPECT_EQ(CToD("12032015"), kMarch12);  // the digits at the format's widths
}

TEST(Dates, DToSAndSToD) {
  EXPECT_EQ(DToS(kMarch12), "20150312");
  EXPECT_EQ(DToS(Date()), "        ");
  EXPECT_EQ(SToD("20150312"), kMarch12);
  for (const char* text : {"", "        ", "2015031", "20150230", "2015x312"})
    EXPECT_TRUE(SToD(text).empty()) << text;
  EXPECT_EQ(Year(kMarch12), 2015);
  EXPECT_EQ(Month(kMarch12), 3);
  EXPECT_EQ(Day(kMarch12), 12);
  EXPECT_EQ(Year(Date()), 0);
}

TEST(Dates, DayArithmeticStaysWithinTheCalendar) {
  // After the 12th, 19 days remain in March, so +20 lands on 1 April; -12 reaches the last day of
  // February, the 28th in 2015.
  EXPECT_EQ(kMarch12 + 20, Date::fromYmd(2015, 4, 1));
  EXPECT_EQ(kMarch12 - 12, Date::fromYmd(2015, 2, 28));
  EXPECT_EQ(Date::fromYmd(9999, 12, 31) + 0, Date::fromYmd(9999, 12, 31));
  // Results outside 1-1-1 to 9999-12-31, subtracting INT32_MIN (whose negation does not fit in 32
  // bits) and stepping from the empty Date all give the empty Date.
  for (const Date d : {kMarch12 + INT32_MAX, kMarch12 - INT32_MAX, kMarch12 - INT32_MIN,
                       Date::fromYmd(9999, 12, 31) + 1, Date::fromYmd(1, 1, 1) - 1, Date() + 5})
    EXPECT_TRUE(d.empty());
}

TEST(Dates, TodayAndTime) {
  EXPECT_FALSE(Today().empty());
  const std::string now = Time();
  // Time() gives eight characters with colons at positions 2 and 5.
  ASSERT_EQ(now.size(), 8u);
  EXPECT_EQ(now[2], ':');
  EXPECT_EQ(now[5], ':');
}

// A set clock gives Today() its date; when it goes, the clock before it comes back, and at
// last the system's date.
TEST(Dates, TodayFollowsTheSetClock) {
  const Date system = Date::today();
  {
    test::FixedClock outer([] { return kMarch12; });
    {
      test::FixedClock inner([] { return kMarch12 + 1; });
      EXPECT_EQ(Today(), kMarch12 + 1);
    }
    EXPECT_EQ(Today(), kMarch12);
  }
  EXPECT_EQ(Today(), system);
}

TEST(Dates, SwitchesReturnTheOldValue) {
  LocaleGuard locale;
  // Each setter returns the value it replaces; called without an argument it returns the current
  // value and keeps it, as the DToC below shows. The default LocaleGuard starts at MM/DD/YYYY and
  // epoch 1910.
  EXPECT_EQ(SetDateFormat("DD.MM.YYYY"), "MM/DD/YYYY");
  EXPECT_EQ(SetDateFormat(), "DD.MM.YYYY");
  EXPECT_EQ(DToC(kMarch12), "12.03.2015");
  EXPECT_EQ(SetEpoch(1900), 1910);
  EXPECT_EQ(SetEpoch(), 1900);
  const bool deleted = SetDeleted(true);
  EXPECT_TRUE(SetDeleted(deleted));
  const bool exclusive = SetExclusive(true);
  EXPECT_TRUE(SetExclusive());
  SetExclusive(exclusive);
  const int decimals = SetDecimals(4);
  EXPECT_EQ(SetDecimals(decimals), 4);
}

TEST(Dates, LocaleFromAPlainEnvironment) {
  // The C locale: "." decimals, "," grouping, month first with four-digit years.
  const char* old = std::getenv("LC_ALL");
  // The pointer from getenv may be invalidated by setenv, so its text is copied first; afterwards
  // LC_ALL is restored, or removed if it was unset.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  const Locale locale = Locale::fromEnvironment();
  old ? setenv("LC_ALL", saved.c_str(), 1) : unsetenv("LC_ALL");
  EXPECT_EQ(locale.decimalSeparator, '.');
  EXPECT_EQ(locale.thousandsSeparator, ',');
  EXPECT_EQ(locale.dateFormat, "MM/DD/YYYY");
}

TEST(Dates, LocaleFromPosixForms) {
  struct Case {
    const char *radix, *thousands, *form;
    char decimal, grouping;
    const char* format;
  } cases[] = {
      {".", ",", "%m/%d/%Y", '.', ',', "MM/DD/YYYY"},  // en_US
      {",", ".", "%d.%m.%Y", ',', '.', "DD.MM.YYYY"},  // de_DE
      {".", ",", "%d/%m/%y", '.', ',', "DD/MM/YYYY"},  // en_GB: years shown with four digits
      {",", "\xe2\x80\xaf", "%d/%m/%Y", ',', '.', "DD/MM/YYYY"},  // fr_FR: narrow blank
      {".", "", "%F", '.', ',', "YYYY-MM-DD"},
      {".", ",", "%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", '.', ',', "MM/DD/YYYY"},
      {".", ",", "%a %d", '.', ',', "MM/DD/YYYY"},
  };
  // Beyond the named locales, an empty thousands separator gives ',', %F gives YYYY-MM-DD, and
  // forms with no mapping, such as multi-byte text between the fields or a weekday without month
  // and year, give MM/DD/YYYY.
  for (const auto& c : cases) {
    const Locale locale = Locale::fromPosix(c.radix, c.thousands, c.form);
    EXPECT_EQ(locale.decimalSeparator, c.decimal) << c.form;
    EXPECT_EQ(locale.thousandsSeparator, c.grouping) << c.form;
    EXPECT_EQ(locale.dateFormat, c.format) << c.form;
  }
}

}  // namespace
}  // namespace rt
