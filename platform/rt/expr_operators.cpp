/*
 * Implements the arithmetic, comparison and text operators of the expression language on Value
 * operands. Behavior is chosen by the operand types, and EG_ARG is raised with both type letters
 * when no case fits. Comparisons delegate to equals and compare and turn their results into logic
 * values.
 */
#include "platform/rt/expr_operators.h"

#include <algorithm>

#include "platform/rt/compare.h"
#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"

namespace rt::expr {
namespace {

[[noreturn]] void wrongTypes(const char* op, const Value& a, const Value& b) {
  raise(EG_ARG, "BASE", op,
        std::string("argument error: ") + op + " of types " + a.typeLetter() + " and " +
            b.typeLetter());
}

bool bothNumbers(const Value& a, const Value& b) {
  return a.isNumeric() && b.isNumeric();
}

// Integers stay integers while the result fits; otherwise a float with `decimals`.
template <class Op>
Value arithmetic(const Value& a, const Value& b, int decimals, Op op) {
  // Two integers are combined in long long, so adding or multiplying two 32-bit values cannot
  // overflow before the Value is built; any float operand makes the result a float with the given
  // decimals.
  if (a.isInteger() && b.isInteger())
    return Value(op(static_cast<long long>(a.integer()), static_cast<long long>(b.integer())));
  return Value(op(a.number(), b.number()), decimals);
}

int maxDecimals(const Value& a, const Value& b) {
  return std::max(a.decimals(), b.decimals());
}

}  // namespace

Value add(const Value& a, const Value& b) {
  if (bothNumbers(a, b)) return arithmetic(a, b, maxDecimals(a, b), std::plus<>());
  if (a.isString() && b.isString()) return a.string() + b.string();
  // A date plus a number of days works in either order, with the number taken through integer().
  if (a.isDate() && b.isNumeric()) return a.date() + b.integer();
  if (a.isNumeric() && b.isDate()) return b.date() + a.integer();
  wrongTypes("+", a, b);
}

Value subtract(const Value& a, const Value& b) {
  if (bothNumbers(a, b)) return arithmetic(a, b, maxDecimals(a, b), std::minus<>());
  if (a.isString() && b.isString()) {
    const std::string trimmed = RTrim(a.string());
    // The left text's trailing blanks move to the end, keeping the total length: "ab  " - "cd"
    // gives "abcd  ".
    return trimmed + b.string() + Space(Len(a.string()) - Len(trimmed));
  }
  if (a.isDate() && b.isDate()) return Value(a.date() - b.date());
  if (a.isDate() && b.isNumeric()) return a.date() - b.integer();
  wrongTypes("-", a, b);
}

Value multiply(const Value& a, const Value& b) {
  if (!bothNumbers(a, b)) wrongTypes("*", a, b);
  // Decimals add up: 1.5 * 2.25 gets 1 + 2 = 3 decimals.
  return arithmetic(a, b, a.decimals() + b.decimals(), std::multiplies<>());
}

Value divide(const Value& a, const Value& b) {
  if (!bothNumbers(a, b)) wrongTypes("/", a, b);
  if (b.number() == 0) raise(EG_ZERODIV, "BASE", "/", "zero divisor");
  // Division gives a float with SetDecimals() decimals even for two integers, so 10 / 4 is the
  // float 2.5.
  return Value(a.number() / b.number(), SetDecimals());
}

Value negate(const Value& a) {
  if (!a.isNumeric())
    raise(EG_ARG, "BASE", "-",
          "argument error: - of a value of type " + std::string(1, a.typeLetter()));
  if (a.isInteger()) return Value(-static_cast<long long>(a.integer()));
  return Value(-a.number(), a.decimals());
}

Value logicalNot(const Value& a) {
  if (!a.isLogic()) raise(EG_ARG, "BASE", ".NOT.", "argument error: .NOT. needs a logic value");
  return !a.logic();
}

Value equal(const Value& a, const Value& b) {
  return equals(a, b, "=");
}
Value exactEqual(const Value& a, const Value& b) {
  return equals(a, b, "==", true);
}
Value notEqual(const Value& a, const Value& b) {
  return !equals(a, b, "!=");
}
Value less(const Value& a, const Value& b) {
  return compare(a, b, "<") < 0;
}
Value lessEqual(const Value& a, const Value& b) {
  return compare(a, b, "<=") <= 0;
}
Value greater(const Value& a, const Value& b) {
  return compare(a, b, ">") > 0;
}
Value greaterEqual(const Value& a, const Value& b) {
  return compare(a, b, ">=") >= 0;
}

Value contains(const Value& a, const Value& b) {
  if (!a.isString() || !b.isString()) wrongTypes("$", a, b);
  // At gives a 1-based position, or 0 when b does not contain a, so any position above 0 means a
  // occurs in b.
  return At(a.string(), b.string()) > 0;
}

}  // namespace rt::expr
