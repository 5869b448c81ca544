/*
 * Turns the text typed into a field's edit into a FieldInput holding either the value or the
 * reason it was refused. readFieldInput picks the reader by the field's type letter: numbers go
 * through plainNumber and several limit checks, dates through a shape check before rt::CToD,
 * logicals through a fixed set of spellings, memos are taken as they are, and anything else is
 * checked against the field's length.
 */
#include "platform/gui/field_input.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/rt/dates.h"
#include "platform/rt/locale.h"
#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"

namespace gui {
namespace {

constexpr int kExactDigits = 15;  // digits a number keeps exactly

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

FieldInput taken(rt::Value value) {
  return {std::move(value), {}};
}

FieldInput refused(std::string_view text, const std::string& why) {
  return {{}, quoted(text) + " " + why};
}

// The runs of digits in the text, in order.
std::vector<std::string> digitGroups(std::string_view text) {
  std::vector<std::string> groups;
  bool inGroup = false;
  for (char c : text) {
    // A digit that follows a non-digit opens a new group, so "1/2/2024" gives "1", "2" and "2024".
    if (isDigit(c) && !inGroup) groups.emplace_back();
    if (isDigit(c)) groups.back() += c;
    inGroup = isDigit(c);
  }
  return groups;
}

// Day, month and year as digit groups in the format's order, or the whole date as one group
// of the format's digits; days and months of one or two digits, years of one, two or four.
bool looksLikeDate(const std::vector<std::string>& groups, const std::string& format) {
  std::string order, digits;
  for (char c : rt::Upper(format)) {
    if (c != 'D' && c != 'M' && c != 'Y') continue;
    // Runs of one letter collapse: "MM/DD/YYYY" gives the order "MDY" and the digits "MMDDYYYY".
    if (order.empty() || order.back() != c) order += c;
    digits += c;
  }
  // A single group must have exactly as many digits as the format has letters, for example 8 for
  // "MMDDYYYY".
  if (groups.size() == 1) return groups[0].size() == digits.size();
  if (groups.size() != order.size()) return false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::size_t width = groups[i].size();
    // A year may have 1, 2 or 4 digits and a day or month 1 or 2; a 3-digit year is refused.
    if (order[i] == 'Y' ? width == 3 || width > 4 : width > 2) return false;
  }
  return true;
}

FieldInput readDate(std::string_view text) {
  const std::string format = rt::SetDateFormat();
  // Letters, and any punctuation the format does not use, refuse the text before any parsing.
  for (char c : text)
    if (!isDigit(c) && c != ' ' &&
        (std::isalpha(static_cast<unsigned char>(c)) || format.find(c) == std::string::npos))
      return refused(text, "is not a date: type it as " + format + ".");
  const std::vector<std::string> groups = digitGroups(text);
  if (groups.empty()) return taken(rt::Date());  // blank: the empty date
  // rt::CToD runs only on text of the right shape; an empty result from it means there is no such
  // date.
  const rt::Date date = looksLikeDate(groups, format) ? rt::CToD(text) : rt::Date();
  if (date.empty()) return refused(text, "is not a date: type it as " + format + ".");
  return taken(date);
}

// The number, written with "." as its decimal point, or empty when the text is none: a sign,
// digits with the locale's thousands separators between groups of three, the locale's
// decimal separator and decimals.
std::string plainNumber(std::string_view text, const rt::Locale& locale) {
  std::size_t i = 0;
  std::string plain;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  std::size_t group = 0;  // digits since the last thousands separator
  bool grouped = false, anyDigit = false;
  for (; i < text.size() && (isDigit(text[i]) || text[i] == locale.thousandsSeparator); ++i) {
    if (text[i] != locale.thousandsSeparator) {
      plain += text[i];
      ++group;
      anyDigit = true;
      continue;
    }
    // The first group may have 1 to 3 digits and every later one exactly 3; with "," as the
    // separator, "1234,567" is refused here.
    if (group == 0 || group > 3 || (grouped && group != 3)) return {};
    grouped = true;
    group = 0;
  }
  // Checks the last group too, so "12,34" is refused.
  if (grouped && group != 3) return {};
  if (i < text.size() && text[i] == locale.decimalSeparator) {
    plain += '.';
    for (++i; i < text.size() && isDigit(text[i]); ++i, anyDigit = true) plain += text[i];
  }
  // All the text must be used up and hold a digit, so "-" or "." alone gives an empty result.
  return i == text.size() && anyDigit ? plain : std::string();
}

std::string decimalsWord(int decimals) {
  return decimals == 1 ? "1 decimal" : std::to_string(decimals) + " decimals";
}

FieldInput readNumber(const FieldShape& field, std::string_view typed) {
  const std::string text = rt::AllTrim(std::string(typed));
  // A blank entry reads as 0.
  if (text.empty()) return taken(rt::Value(0));
  const std::string plain = plainNumber(text, rt::currentLocale());
  if (plain.empty()) return refused(typed, "is not a number.");
  // With no "." the point is the string's size, which leaves the fraction empty.
  const std::size_t point = std::min(plain.find('.'), plain.size());
  std::string fraction = plain.substr(std::min(point + 1, plain.size()));
  // Zeros past the field's decimals are dropped: "1.500" fits a 1-decimal field as "1.5".
  while (fraction.size() > std::size_t(field.decimals) && fraction.back() == '0')
    fraction.pop_back();  // zeros beyond the field's decimals change nothing
  if (fraction.size() > std::size_t(field.decimals))
    return refused(typed, field.decimals == 0 ? "has decimals: the field holds whole numbers."
                                              : "has more decimals than the field holds (" +
                                                    decimalsWord(field.decimals) + ").");
  const std::string whole = plain.substr(0, point);
  const std::string digits = rt::StrTran(whole, "-", "") + fraction;
  const std::size_t first = digits.find_first_not_of('0');
  // Digits are counted from the first non-zero across the whole and fraction parts: "0.0012"
  // counts 2 digits.
  if (first != std::string::npos && digits.size() - first > kExactDigits)
    return refused(typed, "has more digits than a number keeps exactly (" +
                              std::to_string(kExactDigits) + ").");
  const rt::Value value = rt::Val(fraction.empty() ? whole : whole + "." + fraction);
  // A false result from rt::NumberFieldText is taken to mean that the value does not fit the
  // field's length and decimals.
  if (!rt::NumberFieldText(value, field.length, field.decimals))
    return refused(typed, "does not fit the field (" + std::to_string(field.length) +
                              " characters, " + decimalsWord(field.decimals) + ").");
  return taken(value);
}

FieldInput readLogic(std::string_view text) {
  const std::string t = rt::Upper(rt::AllTrim(std::string(text)));
  if (t == ".T." || t == "T" || t == "Y") return taken(true);
  // A blank entry reads as false.
  if (t.empty() || t == ".F." || t == "F" || t == "N") return taken(false);
  return refused(text, "is not a logical value: type T or F.");
}

FieldInput readText(const FieldShape& field, std::string_view text) {
  // The length is counted in chars of the text, which are bytes.
  if (text.size() > std::size_t(field.length))
    return refused(text,
                   "is longer than the field (" + std::to_string(field.length) + " characters).");
  return taken(std::string(text));
}

}  // namespace

FieldInput readFieldInput(const FieldShape& field, std::string_view text) {
  switch (field.type) {
    case 'N':
      return readNumber(field, text);
    case 'D':
      return readDate(text);
    case 'L':
      return readLogic(text);
    case 'M':
      // Memo line breaks become CR LF; no length is checked.
      return taken(rt::StrTran(std::string(text), "\n", "\r\n"));
    default:
      return readText(field, text);
  }
}

}  // namespace gui
