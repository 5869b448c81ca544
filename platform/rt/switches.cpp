/*
 * Keeps four program-wide switches as atomics. The overload with an argument swaps in the new
 * value and returns the old one; the overload without one reads the value. The date format is not
 * stored here: it is read from the current locale, and a changed copy of that locale is installed.
 */
#include "platform/rt/switches.h"

#include <atomic>
#include <utility>

#include "platform/rt/locale.h"

namespace rt {
namespace {
std::atomic<bool> deleted{false};
std::atomic<bool> exclusive{false};
std::atomic<int> epoch{1910};
std::atomic<int> decimals{2};
}  // namespace

bool SetDeleted() {
  return deleted;
}
bool SetDeleted(bool on) {
  return deleted.exchange(on);
}
bool SetExclusive() {
  return exclusive;
}
bool SetExclusive(bool on) {
  return exclusive.exchange(on);
}
int SetEpoch() {
  return epoch;
}
int SetEpoch(int year) {
  return epoch.exchange(year);
}
int SetDecimals() {
  return decimals;
}
int SetDecimals(int count) {
  return decimals.exchange(count);
}

std::string SetDateFormat() {
  return currentLocale().dateFormat;
}
std::string SetDateFormat(std::string_view format) {
  // Copies the whole locale and changes only its date format before installing it, so the locale's
  // other fields carry over unchanged.
  Locale locale = currentLocale();
  std::string old = std::exchange(locale.dateFormat, std::string(format));
  setLocale(std::move(locale));
  return old;
}

}  // namespace rt
