#pragma once
// Date text conversions in the program-wide date format, and today's date and time.

#include <functional>
#include <string>
#include <string_view>

#include "platform/rt/date.h"

namespace rt {

// The date in the date format; the empty date as the format with blanks for digits.
std::string DToC(Date date);
// Reads day, month and year in the date format's order; two-digit years fall within the
// 100 years from the epoch. A text that cannot be read gives the empty date.
Date CToD(std::string_view text);
std::string DToS(Date date);       // "YYYYMMDD"; 8 blanks for the empty date
Date SToD(std::string_view text);  // from "YYYYMMDD"; else the empty date

int Year(Date date);   // 0 for the empty date
int Month(Date date);  // 0 for the empty date
int Day(Date date);    // 0 for the empty date

// Today's date by the program's clock: the system's date unless another clock is set.
Date Today();
std::string Time();  // "HH:MM:SS", local time

// Sets the clock that Today() reads (tests fix the date this way); an empty one restores the
// system's. Returns the one before.
using Clock = std::function<Date()>;
Clock SetClock(Clock clock);

}  // namespace rt
