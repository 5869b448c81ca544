#include "platform/net/ftp_listing.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <regex>

namespace net {
namespace {

// size, month, day, time or year, name; the owner and group columns are skipped.
const std::regex kUnixLine(
    R"(^([-dlbcps])\S*\s+(?:.*?\s+)?(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4})\s(.*)$)");
// month, day, year, hour, minute, AM/PM, <DIR> or size, name.
const std::regex kDosLine(
    R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(?:(<DIR>)\s+|(\d+)\s)(.*)$)");

int monthNumber(const std::string& name) {
  static const std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (strncasecmp(name.c_str(), kMonths[i], 3) == 0) return static_cast<int>(i) + 1;
  return 0;
}

std::string clockText(int hour, int minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:00", hour, minute);
  return text;
}

std::optional<FtpEntry> parseUnix(const std::smatch& m, rt::Date today) {
  const int month = monthNumber(m[3]);
  if (month == 0) return std::nullopt;
  FtpEntry entry;
  entry.size = std::stoll(m[2]);
  entry.attributes = m[1] == "d" ? "D" : "A";
  entry.name = m[6];
  if (m[1] == "l") entry.name = entry.name.substr(0, entry.name.find(" -> "));
  const int day = std::stoi(m[4]);
  const std::string stamp = m[5];
  if (stamp.find(':') == std::string::npos) {
    entry.date = rt::Date::fromYmd(std::stoi(stamp), month, day);
    entry.time = clockText(0, 0);
  } else {
    entry.date = rt::Date::fromYmd(today.year(), month, day);
    if (entry.date > today + 1) entry.date = rt::Date::fromYmd(today.year() - 1, month, day);
    entry.time = clockText(std::stoi(stamp), std::stoi(stamp.substr(stamp.find(':') + 1)));
  }
  return entry;
}

std::optional<FtpEntry> parseDos(const std::smatch& m) {
  int year = std::stoi(m[3]);
  if (m[3].length() == 2) year += year < 70 ? 2000 : 1900;
  int hour = std::stoi(m[4]);
  if (m[6].matched) hour = hour % 12 + (std::toupper(m[6].str()[0]) == 'P' ? 12 : 0);
  FtpEntry entry;
  entry.name = m[9];
  entry.date = rt::Date::fromYmd(year, std::stoi(m[1]), std::stoi(m[2]));
  entry.time = clockText(hour, std::stoi(m[5]));
  entry.attributes = m[7].matched ? "D" : "A";
  entry.size = m[8].matched ? std::stoll(m[8]) : 0;
  return entry;
}

}  // namespace

std::optional<FtpEntry> parseListLine(std::string_view line, rt::Date today) {
  const std::string text(line.substr(0, line.find_last_not_of("\r\n") + 1));
  std::smatch m;
  try {
    if (std::regex_match(text, m, kUnixLine)) return parseUnix(m, today);
    if (std::regex_match(text, m, kDosLine)) return parseDos(m);
  } catch (const std::out_of_range&) {
    // a number too long for its field: not a listing line
  }
  return std::nullopt;
}

std::vector<FtpEntry> parseListing(std::string_view text, rt::Date today) {
  std::vector<FtpEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    auto entry = parseListLine(text.substr(0, end), today);
    if (entry && entry->name != "." && entry->name != "..") entries.push_back(std::move(*entry));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return entries;
}

}  // namespace net
