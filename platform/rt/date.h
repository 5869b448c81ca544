#pragma once
// Calendar dates as day numbers; the empty date is 0, as in DBF files.

#include <compare>
#include <cstdint>

namespace rt {

class Date {
 public:
  Date() = default;  // the empty date
  // An invalid day (30 February, month 13, year 0) gives the empty date.
  static Date fromYmd(int year, int month, int day);
  static Date today();

  bool empty() const { return julian_ == 0; }
  int32_t julian() const { return julian_; }
  int year() const;       // 0 for the empty date
  int month() const;      // 0 for the empty date
  int day() const;        // 0 for the empty date
  int dayOfWeek() const;  // 1 = Sunday ... 7 = Saturday; 0 for the empty date

  // The empty date stays empty; a day outside the years 1 to 9999 gives the empty date.
  Date operator+(int32_t days) const;
  Date operator-(int32_t days) const;
  int32_t operator-(Date other) const { return julian_ - other.julian_; }
  friend auto operator<=>(Date, Date) = default;

 private:
  explicit Date(int32_t julian) : julian_(julian) {}
  void toYmd(int& y, int& m, int& d) const;
  int32_t julian_ = 0;
};

}  // namespace rt
