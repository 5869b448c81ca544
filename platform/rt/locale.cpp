/*
 * Builds the program-wide Locale from the environment's numeric and time settings on first use,
 * and lets callers read or replace it under one mutex. fromEnvironment opens a locale_t for the
 * user's settings, reads the radix, thousands separator and date form with nl_langinfo_l, and
 * hands them to fromPosix, which keeps a default for anything it cannot use.
 */
#include "platform/rt/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>
#include <string_view>

namespace rt {
namespace {

// A one-byte ASCII separator, or `fallback` (multi-byte and empty separators have no place
// in the program's single-byte texts).
char separator(const char* text, char fallback) {
  // Only a one-byte text passes: "," gives ',', while "" or a two-byte text gives the fallback.
  return text && text[0] > 0 && text[1] == '\0' ? text[0] : fallback;
}

// "%m/%d/%Y" -> "MM/DD/YYYY"; empty for a form the run time cannot show.
std::string dateFormatOf(std::string_view posix) {
  std::string format;
  for (std::size_t i = 0; i < posix.size(); ++i) {
    if (static_cast<unsigned char>(posix[i]) >= 0x80) return {};
    if (posix[i] != '%') {
      format += posix[i];
      continue;
    }
    // A '%' at the very end gives an empty result, so the default date format stays.
    if (++i == posix.size()) return {};
    switch (posix[i]) {
      case 'd':
      case 'e':
        format += "DD";
        break;
      case 'm':
        format += "MM";
        break;
      case 'y':
      case 'Y':
        format += "YYYY";  // years are always shown with four digits
        break;
      case 'D':
        format += "MM/DD/YYYY";
        break;
      case 'F':
        format += "YYYY-MM-DD";
        break;
      default:
        return {};
    }
  }
  return format;
}

std::mutex mutex;
Locale& current() {
  // Initialized once on the first call; both callers hold the mutex.
  static Locale locale = Locale::fromEnvironment();
  return locale;
}

}  // namespace

Locale Locale::fromEnvironment() {
  locale_t env = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", nullptr);
  if (!env) return {};
  Locale result = fromPosix(nl_langinfo_l(RADIXCHAR, env), nl_langinfo_l(THOUSEP, env),
                            nl_langinfo_l(D_FMT, env));
  freelocale(env);
  return result;
}

Locale Locale::fromPosix(const char* radix, const char* thousands, const char* dateForm) {
  Locale result;
  result.decimalSeparator = separator(radix, '.');
  result.thousandsSeparator = separator(thousands, ',');
  // Equal separators are split apart: two commas leave ',' for decimals and '.' for thousands.
  if (result.thousandsSeparator == result.decimalSeparator)
    result.thousandsSeparator = result.decimalSeparator == ',' ? '.' : ',';
  if (std::string format = dateFormatOf(dateForm ? dateForm : ""); !format.empty())
    result.dateFormat = std::move(format);
  return result;
}

Locale currentLocale() {
  std::lock_guard lock(mutex);
  return current();
}

Locale setLocale(Locale locale) {
  std::lock_guard lock(mutex);
  // The swap leaves the previous locale in the parameter, which is then returned.
  std::swap(current(), locale);
  return locale;
}

}  // namespace rt
