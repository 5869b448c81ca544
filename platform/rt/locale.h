#pragma once
// Separators and date order the run time formats with; read once from the environment
// (LC_NUMERIC, LC_TIME, LANG) and replaceable, e.g. by tests.

#include <string>

namespace rt {

struct Locale {
  char decimalSeparator = '.';
  char thousandsSeparator = ',';
  std::string dateFormat = "MM/DD/YYYY";  // the letters D, M, Y and separators

  // The user's locale; where it cannot be read, the defaults above.
  static Locale fromEnvironment();
  // From the POSIX radix character, thousands separator and date form ("%d.%m.%Y");
  // multi-byte separators and date forms the run time cannot show give the defaults.
  static Locale fromPosix(const char* radix, const char* thousands, const char* dateForm);
};

// The program-wide locale (a copy), and its replacement; returns the previous one.
Locale currentLocale();
Locale setLocale(Locale locale);

}  // namespace rt
