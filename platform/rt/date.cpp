/*
 * Dates are Julian day numbers. fromYmd checks the day and converts it, toYmd converts back, and
 * the operators keep results within the years 1 to 9999 by giving the empty date, whose 0 no valid
 * date reaches.
 */
#include "platform/rt/date.h"

#include <cstdint>
#include <ctime>

namespace rt {

Date Date::fromYmd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return {};
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) return {};
  // Julian day number of a Gregorian date.
  const int a = (14 - month) / 12;
  const int y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  // Worked: fromYmd(1, 1, 1) gives a = 1, y = 4800, m = 10 and 1 + 306 + 1752000 + 1200 - 48 + 12
  // - 32045 = 1721426, the smallest day number.
  return Date(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

Date Date::operator+(int32_t days) const {
  static const int64_t first = fromYmd(1, 1, 1).julian_;
  static const int64_t last = fromYmd(9999, 12, 31).julian_;
  // The sum is taken in 64 bits so a large shift cannot overflow before the range check.
  const int64_t day = static_cast<int64_t>(julian_) + days;
  return empty() || day < first || day > last ? Date() : Date(static_cast<int32_t>(day));
}

Date Date::operator-(int32_t days) const {
  // -INT32_MIN does not fit in int32_t, so INT32_MAX is used instead; either shift leaves the
  // range.
  return *this + (days == INT32_MIN ? INT32_MAX : -days);
}

Date Date::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void Date::toYmd(int& y, int& m, int& d) const {
  const int a = julian_ + 32044;
  const int b = (4 * a + 3) / 146097;
  const int c = a - 146097 * b / 4;
  const int dd = (4 * c + 3) / 1461;
  const int e = c - 1461 * dd / 4;
  const int mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

int Date::year() const {
  if (empty()) return 0;
  int y, m, d;
  toYmd(y, m, d);
  return y;
}
int Date::month() const {
  if (empty()) return 0;
  int y, m, d;
  toYmd(y, m, d);
  return m;
}
int Date::day() const {
  if (empty()) return 0;
  int y, m, d;
  toYmd(y, m, d);
  return d;
}
int Date::dayOfWeek() const {
  // fromYmd(2000, 3, 1) is day 2451605, and (2451605 + 1) % 7 = 3, plus 1 gives 4, a Wednesday.
  return empty() ? 0 : static_cast<int>((julian_ + 1) % 7) + 1;
}

}  // namespace rt
