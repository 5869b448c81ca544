#include "platform/rt/numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/rt/locale.h"

namespace rt {
namespace {

constexpr int kSignificant = 15;         // digits of a double that carry its value
constexpr int kKeyDigits = 16;           // of a double's text in the other programs' keys and STR()
constexpr int kMaxRoundingPlaces = 350;  // beyond the smallest double: rounding changes nothing

// Adds one to a number written as decimal digits.
void increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(0, 1, '1');
}

// A magnitude's decimal digits and the power of ten of the first: the shortest that read back
// as the number, or rounded to `significant` digits.
struct Scientific {
  std::string digits;
  int exponent = 0;
};

Scientific scientific(double magnitude, int significant = 0) {
  char buf[128];
  const auto end =
      significant > 0
          ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                          significant - 1)
                .ptr
          : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific).ptr;
  const char* e = std::find(buf, end, 'e');
  Scientific s{std::string(1, buf[0]), 0};
  if (e - buf > 2) s.digits.append(buf + 2, static_cast<std::size_t>(e - buf - 2));
  const char* exponentText = e + 1;
  if (*exponentText == '+') ++exponentText;
  std::from_chars(exponentText, end, s.exponent);
  return s;
}

// A magnitude's digits as the other programs write them into keys and STR(): the whole part
// digit by digit through a division by ten (whose rounding may move the 16th digit by one),
// the fraction by repeated tenfold, then rounded half up to 16 significant digits.
Scientific keyDigits(double magnitude) {
  double whole = 0;
  double fraction = std::modf(magnitude, &whole);
  std::string digits;
  do {
    const double rest = std::modf(whole / 10 + 0.01, &whole);
    digits.push_back(static_cast<char>('0' + std::min(static_cast<int>(rest * 10 + 0.01), 9)));
  } while (whole >= 1);
  std::reverse(digits.begin(), digits.end());
  const int wholeDigits = static_cast<int>(digits.size());
  for (int i = 0; i <= kKeyDigits; ++i) {  // the fraction's digits, and one to round by
    double digit = 0;
    fraction = std::modf(fraction * 10, &digit);
    digits.push_back(static_cast<char>('0' + static_cast<int>(digit)));
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return {"0", 0};
  Scientific s{digits.substr(first), wholeDigits - 1 - static_cast<int>(first)};
  if (s.digits.size() <= kKeyDigits) return s;
  const bool up = s.digits[kKeyDigits] >= '5';
  s.digits.resize(kKeyDigits);
  if (up) increment(s.digits);
  if (s.digits.size() > kKeyDigits) {  // 99...9 went up to 100...0
    s.digits.pop_back();
    ++s.exponent;
  }
  return s;
}

// Which digits of a number of more than 15 significant digits count.
enum class LongDigits {
  Stored,   // those it was read with (a field's text), or the shortest that read back as it
  AsDouble  // of a whole number those it was read with; of one with decimals, its first 16
};

// A number's decimal digits: its first 15 significant digits, so that binary noise (2.675 held
// as 2.67499...) does not decide; where more than 15 are kept, as `policy` says (a 16-digit
// whole number stays as it is).
Scientific digitsOf(const Value& number, int kept, LongDigits policy) {
  const uint64_t exact = number.exactDigits();
  if (exact && (policy == LongDigits::Stored || number.decimals() == 0)) {
    std::string digits = std::to_string(exact);
    const int exponent = static_cast<int>(digits.size()) - 1 - number.decimals();
    return {std::move(digits), exponent};
  }
  const double magnitude = std::fabs(number.number());
  Scientific s = scientific(magnitude, kSignificant);
  if (s.exponent + 1 + kept > kSignificant) {
    Scientific more = policy == LongDigits::Stored ? scientific(magnitude) : keyDigits(magnitude);
    if (more.exponent + 1 + kept > kSignificant) s = std::move(more);
  }
  return s;
}

// |number| * 10^decimals rounded half away from zero, as decimal digits without leading
// zeros ("0" for zero). Empty for infinity and NaN.
std::string scaledDigits(const Value& number, int decimals,
                         LongDigits policy = LongDigits::Stored) {
  if (!std::isfinite(number.number())) return {};
  Scientific s = digitsOf(number, decimals, policy);
  std::string& digits = s.digits;
  const int keep = s.exponent + 1 + decimals;  // digits left of the rounding point
  if (keep < 0) return "0";
  if (keep >= static_cast<int>(digits.size())) {
    digits.append(static_cast<std::size_t>(keep) - digits.size(), '0');
  } else {
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) increment(digits);
  }
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// A whole number as an integer value when it fits, else as a float without decimals.
Value wholeNumber(double number) {
  if (number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max())
    return Value(static_cast<int32_t>(number));
  return Value(number, 0);
}

std::string formatted(const Value& number, int length, int decimals, char decimalSeparator,
                      LongDigits policy) {
  decimals = std::max(decimals, 0);
  length = std::max(length, 0);
  if (decimals > 0 && decimals >= length) return std::string(static_cast<std::size_t>(length), '*');
  if (number.isInteger() && decimals == 0) {  // its digits as they stand
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, number.integer()).ptr;
    const auto size = static_cast<std::size_t>(end - buf);
    const auto width = static_cast<std::size_t>(length);
    if (size > width) return std::string(width, '*');
    std::string text(width - size, ' ');
    return text.append(buf, size);
  }
  std::string digits = scaledDigits(number, decimals, policy);
  if (digits.empty()) return std::string(static_cast<std::size_t>(length), '*');
  if (digits.size() <= static_cast<std::size_t>(decimals))
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  if (decimals > 0)
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, decimalSeparator);
  if (number.number() < 0 && digits.find_first_of("123456789") != std::string::npos)
    digits.insert(0, 1, '-');
  if (digits.size() > static_cast<std::size_t>(length))
    return std::string(static_cast<std::size_t>(length), '*');
  return std::string(static_cast<std::size_t>(length) - digits.size(), ' ') + digits;
}

std::optional<std::string> fitting(std::string text) {
  if (text.empty() || text[0] == '*') return std::nullopt;
  return text;
}

}  // namespace

int defaultStrLength(const Value& number) {
  const int whole = std::fabs(number.number()) >= 1e10 ? 20 : 10;
  return number.decimals() > 0 ? whole + 1 + number.decimals() : whole;
}

std::string Str(const Value& number) {
  return Str(number, defaultStrLength(number), number.decimals());
}

std::string Str(const Value& number, int length) {
  return Str(number, length, 0);
}

std::string Str(const Value& number, int length, int decimals) {
  return Str(number, length, decimals, currentLocale().decimalSeparator);
}

std::string Str(const Value& number, int length, int decimals, char decimalSeparator) {
  return formatted(number, length, decimals, decimalSeparator, LongDigits::Stored);
}

std::string KeyStr(const Value& number, int length, int decimals, char decimalSeparator) {
  return formatted(number, length, decimals, decimalSeparator, LongDigits::AsDouble);
}

std::optional<std::string> NumberFieldText(const Value& number, int length, int decimals) {
  return fitting(Str(number, length, decimals, '.'));
}

std::optional<std::string> NumberKeyText(const Value& number, int length, int decimals) {
  return fitting(KeyStr(number, length, decimals, '.'));
}

std::string StrZero(const Value& number, int length, int decimals) {
  return StrZero(number, length, decimals, currentLocale().decimalSeparator);
}

std::string StrZero(const Value& number, int length, int decimals, char decimalSeparator) {
  std::string text = Str(number, length, decimals, decimalSeparator);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == 0 || first == std::string::npos || text[0] == '*') return text;
  const bool negative = text[first] == '-';
  text.replace(0, first + negative, first + negative, '0');
  if (negative) text[0] = '-';
  return text;
}

Value Val(std::string_view text) {
  const char separator = currentLocale().decimalSeparator;
  const auto digit = [&](std::size_t i) {
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
  };
  std::size_t i = std::min(text.find_first_not_of(" \t"), text.size());
  std::string plain;  // the number as from_chars reads it
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  bool anyDigit = false;
  for (; digit(i); ++i, anyDigit = true) plain += text[i];
  int decimals = 0;
  if (i < text.size() && (text[i] == '.' || text[i] == separator)) {
    plain += '.';
    for (++i; digit(i); ++i, ++decimals, anyDigit = true) plain += text[i];
  }
  if (!anyDigit) return Value(0);
  if (plain.back() == '.') plain.pop_back();
  double number = 0;
  std::from_chars(plain.data(), plain.data() + plain.size(), number);
  return decimals > 0 ? Value(number, decimals) : wholeNumber(number);
}

Value Round(const Value& number, int decimals) {
  decimals = std::clamp(decimals, -kMaxRoundingPlaces, kMaxRoundingPlaces);
  const std::string digits = scaledDigits(number, decimals);
  if (digits.empty()) return number;
  double rounded = 0;
  const std::string scientific = digits + "e" + std::to_string(-decimals);
  std::from_chars(scientific.data(), scientific.data() + scientific.size(), rounded);
  if (number.number() < 0) rounded = -rounded;
  return decimals > 0 ? Value(rounded, decimals) : wholeNumber(rounded);
}

Value Int(const Value& number) {
  return number.isInteger() ? number : wholeNumber(std::trunc(number.number()));
}

Value Abs(const Value& number) {
  if (number.isInteger() && number.integer() != std::numeric_limits<int32_t>::min())
    return Value(std::abs(number.integer()));
  return Value(std::fabs(number.number()), number.decimals());
}

}  // namespace rt
