/*
 * Parses the lines of an FTP LIST reply into FtpEntry rows and decides whether a folder's listing
 * may already hold a name when letter case is ignored. parseListing splits the reply at newlines
 * and hands each line to parseListLine. That function tries the Unix layout first and the DOS
 * layout only when the Unix layout gives nothing; both read the line through words(), a single
 * left-to-right pass. Lines that give no entry and are not blank or a "total" line are counted and
 * kept, and mayHold later searches those kept lines as well as the entries. Name comparisons go
 * through foldedReadings, which folds each name one or two ways depending on whether the server
 * speaks UTF-8.
 */
#include "platform/net/ftp_listing.h"

#include <strings.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cstdio>

#include "platform/rt/code_page.h"

namespace net {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// True only when the length lies within [min, max] and every character is an ASCII digit. The
// length is checked first, so an over-long run is refused without being scanned.
bool allDigits(std::string_view text, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max) return false;
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

// The whole text must parse: trailing characters, an empty text, a value out of int64_t range or a
// leading minus all give nullopt. A 19-digit text above the int64_t maximum passes allDigits but
// fails here.
std::optional<int64_t> number(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Gives 0 for text that is not a number; callers check allDigits first, so 0 stands for a real
// zero there.
int digits(std::string_view text) {
  return static_cast<int>(number(text).value_or(0));
}

// A blank-separated word of a line and where it ends.
struct Word {
  std::string_view text;
  std::size_t end;
};

// The words of a line, up to `limit` of them; one pass, no backtracking.
std::vector<Word> words(std::string_view line, std::size_t limit) {
  std::vector<Word> result;
  std::size_t pos = 0;
  // Stops at `limit` words so the rest of the line stays unsplit for nameAfter. For example, "a
  // bc" gives {"a", end 1} and {"bc", end 5}.
  while (result.size() < limit) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    if (pos == line.size()) break;
    const std::size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
    result.push_back({line.substr(start, pos - start), pos});
  }
  return result;
}

// Gives 1 to 12 for a three-letter English month abbreviation in any letter case ("Dec" gives 12),
// and 0 for anything else, including longer names.
int monthNumber(std::string_view name) {
  static const std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() != 3) return 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (strncasecmp(name.data(), kMonths[i], 3) == 0) return static_cast<int>(i) + 1;
  return 0;
}

std::string clockText(int hour, int minute) {
  char text[16];
  // For example, hour 6 and minute 44 give "06:44:00"; the 16-byte buffer holds the eight
  // characters and the terminator.
  std::snprintf(text, sizeof text, "%02d:%02d:00", hour, minute);
  return text;
}

// "hh:mm" with a one- or two-digit hour; the hour and minute, or -1.
std::pair<int, int> clock(std::string_view text) {
  // "6:44" and "06:44" both give {6, 44}, while "644", "6:4" and "123:45" give {-1, -1}. The
  // ranges of the hour and minute are not checked here.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || !allDigits(text.substr(0, colon), 1, 2) ||
      !allDigits(text.substr(colon + 1), 2, 2))
    return {-1, -1};
  return {digits(text.substr(0, colon)), digits(text.substr(colon + 1))};
}

// The name: everything after the one character that follows the word before it.
std::string_view nameAfter(std::string_view line, const Word& before) {
  // Only one separator is skipped, so a name that starts with blanks keeps all but the first. When
  // the word ends the line, the name is empty, and parseListLine then drops the entry.
  return before.end + 1 <= line.size() ? line.substr(before.end + 1) : std::string_view{};
}

// "-rw-r--r-- 1 owner group 5 Dec 14 06:44 name": the size is the first number followed by
// a month, a day and a time or year; owner and group may be missing.
std::optional<FtpEntry> parseUnix(std::string_view line, rt::Date today) {
  static constexpr std::string_view kTypes = "-dlbcps";
  // The first character must be a Unix file-type letter; anything else, such as a DOS date, is
  // left to parseDos.
  if (line.empty() || kTypes.find(line.front()) == std::string_view::npos) return std::nullopt;
  const std::vector<Word> w = words(line, 16);
  // Every start position is tried because the owner and group may be missing. In "-rw-r--r-- 1
  // owner group 5 Dec 14 06:44 name", i = 1 fails on "owner", and i = 4 matches "5 Dec 14 06:44".
  for (std::size_t i = 1; i + 3 < w.size(); ++i) {
    const int month = monthNumber(w[i + 1].text);
    if (!allDigits(w[i].text, 1, 19) || month == 0 || !allDigits(w[i + 2].text, 1, 2)) continue;
    const std::string_view stamp = w[i + 3].text;
    const auto [hour, minute] = clock(stamp);
    const bool isYear = allDigits(stamp, 4, 4);
    if (hour < 0 && !isYear) continue;
    const auto size = number(w[i].text);
    // A size that matched the pattern but overflows int64_t refuses the whole line instead of
    // trying a later position.
    if (!size) return std::nullopt;
    FtpEntry entry;
    entry.size = *size;
    entry.attributes = line.front() == 'd' ? "D" : "A";
    std::string_view name = nameAfter(line, w[i + 3]);
    // A symbolic link "a -> b" keeps only "a"; a name without " -> " stays whole, because find
    // gives npos.
    if (line.front() == 'l') name = name.substr(0, name.find(" -> "));
    entry.name = std::string(name);
    const int day = digits(w[i + 2].text);
    if (isYear) {
      entry.date = rt::Date::fromYmd(digits(stamp), month, day);
      entry.time = clockText(0, 0);
    } else {
      entry.date = rt::Date::fromYmd(today.year(), month, day);
      // A yearless date more than a day past today belongs to the year before. With today
      // 2026-01-05, "Dec 14" first gives 2026-12-14, which is after 2026-01-06, so it becomes
      // 2025-12-14.
      if (entry.date > today + 1) entry.date = rt::Date::fromYmd(today.year() - 1, month, day);
      entry.time = clockText(hour, minute);
    }
    return entry;
  }
  return std::nullopt;
}

// "12-14-26  06:44PM  5 name" or "... <DIR>  name".
std::optional<FtpEntry> parseDos(std::string_view line) {
  // At most four words are needed: the date, the time, AM/PM when it stands apart, and then the
  // size or <DIR>.
  const std::vector<Word> w = words(line, 4);
  if (w.size() < 3) return std::nullopt;
  const std::string_view date = w[0].text;
  // The date reads month first: "12-14-26" gives month 12, day 14 and the year text "26". A year
  // of four digits is accepted as well.
  if (date.size() < 8 || date[2] != '-' || date[5] != '-' || !allDigits(date.substr(0, 2), 2, 2) ||
      !allDigits(date.substr(3, 2), 2, 2))
    return std::nullopt;
  const std::string_view yearText = date.substr(6);
  if (!allDigits(yearText, 2, 2) && !allDigits(yearText, 4, 4)) return std::nullopt;
  // The time, with AM or PM attached or as a word of its own.
  std::size_t next = 2;
  std::string_view time = w[1].text, half;
  // A time ending in a non-digit, such as "06:44PM", carries its half-day attached. Otherwise a
  // two-character word such as "PM" after the time moves the size to the fourth word.
  if (time.size() > 2 && !isDigit(time.back())) {
    half = time.substr(time.size() - 2);
    time.remove_suffix(2);
  } else if (w[2].text.size() == 2 && !isDigit(w[2].text[0])) {
    half = w[2].text;
    next = 3;
  }
  auto [hour, minute] = clock(time);
  if (hour < 0) return std::nullopt;
  if (!half.empty()) {
    // OR-ing with 0x20 lowercases ASCII letters, so "PM", "pm" and "Pm" all pass.
    const char h = static_cast<char>(half[0] | 0x20), m = static_cast<char>(half[1] | 0x20);
    if ((h != 'a' && h != 'p') || m != 'm') return std::nullopt;
    // 12AM gives 0, 12PM gives 12, and 6PM gives 18.
    hour = hour % 12 + (h == 'p' ? 12 : 0);
  }
  if (next >= w.size()) return std::nullopt;
  FtpEntry entry;
  if (w[next].text == "<DIR>") {
    entry.attributes = "D";
    // After <DIR>, every blank is skipped because the name is padded into a column. A file name
    // skips just one blank, through nameAfter.
    std::size_t start = w[next].end;
    while (start < line.size() && isBlank(line[start])) ++start;
    entry.name = std::string(line.substr(start));
  } else {
    const auto size = allDigits(w[next].text, 1, 19) ? number(w[next].text) : std::nullopt;
    if (!size) return std::nullopt;
    entry.attributes = "A";
    entry.size = *size;
    entry.name = std::string(nameAfter(line, w[next]));
  }
  int year = digits(yearText);
  // A two-digit year pivots at 70: 26 gives 2026 and 70 gives 1970.
  if (yearText.size() == 2) year += year < 70 ? 2000 : 1900;
  entry.date = rt::Date::fromYmd(year, digits(date.substr(0, 2)), digits(date.substr(3, 2)));
  entry.time = clockText(hour, minute);
  return entry;
}

// A text (UTF-8) under Unicode's full case folding.
std::string caseFolded(const std::string& text) {
  std::string folded;
  icu::UnicodeString::fromUTF8(text).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(folded);
  return folded;
}

// A server's name folded as it reads (UTF-8 where its bytes form it, else code page 1252)
// and, where names are not UTF-8, folded as code page 1252 reads it.
struct FoldedReadings {
  // The name as read: its own bytes when they are valid UTF-8, otherwise its code page conversion,
  // then folded.
  std::string read;
  // Set only when the server does not speak UTF-8. Both sides of a comparison are built with the
  // same flag, so both have it or neither does.
  std::optional<std::string> codePage;
  // Whether one reading of `part` lies in the same reading of this name.
  bool holds(const FoldedReadings& part) const {
    // A substring test, used against unread lines, where the name sits somewhere inside the line.
    return read.find(part.read) != std::string::npos ||
           (codePage && part.codePage && codePage->find(*part.codePage) != std::string::npos);
  }
  bool foldsAlike(const FoldedReadings& other) const {
    return read == other.read || (codePage && codePage == other.codePage);
  }
};

// The code page conversion is made even when the bytes are UTF-8, because the non-UTF-8 case also
// needs it as the second reading.
FoldedReadings foldedReadings(std::string_view name, bool utf8) {
  const std::string codePage = rt::ansiToUtf8(name);
  FoldedReadings folded{caseFolded(rt::isUtf8(name) ? std::string(name) : codePage), {}};
  if (!utf8) folded.codePage = caseFolded(codePage);
  return folded;
}

bool isNoise(std::string_view line) {
  // Lines of blanks or tabs only, and the "total" block count, are neither entries nor unread
  // lines.
  return line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with("total ");
}

}  // namespace

std::optional<FtpEntry> parseListLine(std::string_view line, rt::Date today) {
  // Strips the trailing CR and LF. For a line made only of them, find_last_not_of gives npos, and
  // npos + 1 wraps to 0, leaving an empty line.
  line = line.substr(0, line.find_last_not_of("\r\n") + 1);
  // Over-long lines are refused before either parser runs.
  if (line.size() > kMaxListLine) return std::nullopt;
  auto entry = parseUnix(line, today);
  if (!entry) entry = parseDos(line);
  if (entry && entry->name.empty()) return std::nullopt;
  // `wire` starts as the listed name; `name` may later be changed by callers, while `wire` keeps
  // the server's bytes.
  if (entry) entry->wire = entry->name;
  return entry;
}

std::vector<FtpEntry> parseListing(std::string_view text, rt::Date today, int* skipped,
                                   std::vector<std::string>* unreadLines) {
  std::vector<FtpEntry> entries;
  int unread = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a newline, substr takes the rest of the text, so a last line lacking "\n" is still
    // read.
    const std::string_view line = text.substr(0, end);
    auto entry = parseListLine(line, today);
    // Only CR is stripped because the line holds no LF. The kept unread line keeps its other
    // characters, for mayHold to search.
    const std::string_view bare = line.substr(0, line.find_last_not_of("\r") + 1);
    if (!entry && !isNoise(bare)) {
      ++unread;
      if (unreadLines) unreadLines->emplace_back(bare);
    }
    if (entry) entries.push_back(std::move(*entry));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  // Written even when it is zero, so the caller need not clear it first.
  if (skipped) *skipped = unread;
  return entries;
}

bool namesFoldAlike(std::string_view a, std::string_view b, bool utf8) {
  return foldedReadings(a, utf8).foldsAlike(foldedReadings(b, utf8));
}

bool mayHold(const std::vector<FtpEntry>& entries, const std::vector<std::string>& unreadLines,
             std::string_view wire, bool utf8) {
  // Entries must fold equal to the name, but unread lines need only contain it. Each entry's wire
  // name is folded again on every call.
  const FoldedReadings name = foldedReadings(wire, utf8);
  for (const auto& entry : entries)
    if (foldedReadings(entry.wire, utf8).foldsAlike(name)) return true;
  for (const auto& line : unreadLines)
    if (foldedReadings(line, utf8).holds(name)) return true;
  return false;
}

}  // namespace net
