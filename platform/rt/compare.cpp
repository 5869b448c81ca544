/*
 * compare orders two numbers by value, and otherwise only two values of the same type among text,
 * date and logic. Any other pair raises an argument error named after op. equals puts the nil test
 * in front of it.
 */
#include "platform/rt/compare.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/rt/error.h"

namespace rt {
namespace {

// Byte order; without `exact` only the right text's length counts ("abc" = "ab").
int compareText(const std::string& a, const std::string& b, bool exact) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  // Without exact, a longer left text that matches the right one up to its length counts as equal:
  // "abc" vs "ab" is 0, but "ab" vs "abc" is -1.
  if (a.size() == b.size() || (!exact && a.size() > b.size())) return 0;
  return a.size() < b.size() ? -1 : 1;
}

[[noreturn]] void unordered(const char* op, const Value& a, const Value& b) {
  raise(EG_ARG, "BASE", op,
        std::string("argument error: ") + op + " of types " + a.typeLetter() + " and " +
            b.typeLetter());
}

}  // namespace

int compare(const Value& a, const Value& b, const char* op, bool exact) {
  if (a.isNumeric() && b.isNumeric()) return a.number() < b.number() ? -1 : a.number() > b.number();
  if (a.type() != b.type()) unordered(op, a, b);
  switch (a.type()) {
    case ValueType::String:
      // memcmp may return a difference of any size, hence the clamp.
      return std::clamp(compareText(a.string(), b.string(), exact), -1, 1);
    case ValueType::Date:
      return a.date() < b.date() ? -1 : a.date() > b.date();
    case ValueType::Logic:
      return static_cast<int>(a.logic()) - static_cast<int>(b.logic());
    default:
      unordered(op, a, b);
  }
}

bool equals(const Value& a, const Value& b, const char* op, bool exact) {
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  return compare(a, b, op, exact) == 0;
}

}  // namespace rt
