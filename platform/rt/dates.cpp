/*
 * Each call reparses the date format from SetDateFormat into runs of D, M and Y letters. DToC
 * overwrites each run in the format with that part's digits. CToD gathers the digit groups of the
 * text, assigns them to the runs in order and lets Date::fromYmd reject impossible days. DToS and
 * SToD use the fixed YYYYMMDD form, and Today reads a replaceable clock kept in a function-local
 * static.
 */
#include "platform/rt/dates.h"

#include <cctype>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/rt/switches.h"

namespace rt {
namespace {

// One run of D, M or Y letters in the date format: which part, where, how wide.
struct Part {
  char letter;
  std::size_t pos;
  std::size_t width;
};

// Letters match in either case, and other characters are skipped. "MM/DD/YYYY" gives M at 0 width
// 2, D at 3 width 2 and Y at 6 width 4.
std::vector<Part> partsOf(const std::string& format) {
  std::vector<Part> parts;
  for (std::size_t i = 0; i < format.size();) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(format[i])));
    std::size_t j = i + 1;
    if (letter == 'D' || letter == 'M' || letter == 'Y') {
      while (j < format.size() && std::toupper(static_cast<unsigned char>(format[j])) == letter)
        ++j;
      parts.push_back({letter, i, j - i});
    }
    i = j;
  }
  return parts;
}

// The last `width` digits of `number`, zero-filled.
std::string digits(int number, std::size_t width) {
  std::string text = std::to_string(number);
  // Pads or cuts to exactly width characters: 7 in width 2 gives "07", and 2015 in width 2 gives
  // "15".
  if (text.size() < width) return std::string(width - text.size(), '0') + text;
  return text.substr(text.size() - width);
}

int yearWithinEpoch(int year) {
  const int epoch = SetEpoch();
  const int inCentury = epoch / 100 * 100 + year;
  // With epoch 1950, 15 gives 1915, which is before the epoch, so it becomes 2015; 60 gives 1960.
  return inCentury < epoch ? inCentury + 100 : inCentury;
}

// Digit groups of the text, or, for a single group as long as the format's letters, that
// group cut at the format's widths ("03122015" in "MM/DD/YYYY").
std::vector<std::string> groupsOf(std::string_view text, const std::vector<Part>& parts) {
  std::vector<std::string> groups;
  bool inGroup = false;
  for (char c : text) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c));
    if (digit && !inGroup) groups.emplace_back();
    if (digit) groups.back() += c;
    inGroup = digit;
  }
  std::size_t letters = 0;
  for (const Part& p : parts) letters += p.width;
  if (groups.size() == 1 && groups[0].size() == letters && parts.size() > 1) {
    const std::string all = groups[0];
    groups.clear();
    std::size_t at = 0;
    for (const Part& p : parts)
      groups.push_back(all.substr(std::exchange(at, at + p.width), p.width));
  }
  return groups;
}

}  // namespace

std::string DToC(Date date) {
  std::string text = SetDateFormat();
  for (const Part& p : partsOf(text)) {
    const int number = p.letter == 'D' ? date.day() : p.letter == 'M' ? date.month() : date.year();
    // Each replacement has exactly the run's width, so the positions of the later parts stay
    // valid.
    text.replace(p.pos, p.width,
                 date.empty() ? std::string(p.width, ' ') : digits(number, p.width));
  }
  return text;
}

Date CToD(std::string_view text) {
  const std::vector<Part> parts = partsOf(SetDateFormat());
  const std::vector<std::string> groups = groupsOf(text, parts);
  // The format must have exactly three runs; any groups beyond them are ignored.
  if (groups.size() < parts.size() || parts.size() != 3) return {};
  int day = 0, month = 0, year = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Each group is a non-empty run of digits, and this limit keeps it within int, so stoi below
    // cannot fail.
    if (groups[i].size() > 4) return {};
    const int number = std::stoi(groups[i]);
    if (parts[i].letter == 'D') day = number;
    if (parts[i].letter == 'M') month = number;
    // Years of one or two digits go through the epoch; longer ones are taken as written.
    if (parts[i].letter == 'Y') year = groups[i].size() <= 2 ? yearWithinEpoch(number) : number;
  }
  return Date::fromYmd(year, month, day);
}

std::string DToS(Date date) {
  if (date.empty()) return std::string(8, ' ');
  return digits(date.year(), 4) + digits(date.month(), 2) + digits(date.day(), 2);
}

Date SToD(std::string_view text) {
  if (text.size() < 8) return {};
  // Only the first eight characters are read; anything after them is ignored.
  for (std::size_t i = 0; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return {};
  const auto number = [&](std::size_t pos, std::size_t n) {
    return std::stoi(std::string(text.substr(pos, n)));
  };
  return Date::fromYmd(number(0, 4), number(4, 2), number(6, 2));
}

int Year(Date date) {
  return date.year();
}
int Month(Date date) {
  return date.month();
}
int Day(Date date) {
  return date.day();
}

// The clock SetClock set; empty for the system's.
static Clock& installedClock() {
  static Clock current;
  return current;
}

Date Today() {
  const Clock& current = installedClock();
  // An empty std::function tests false, so the system date is used until SetClock installs a
  // clock.
  return current ? current() : Date::today();
}

Clock SetClock(Clock next) {
  return std::exchange(installedClock(), std::move(next));
}

std::string Time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace rt
