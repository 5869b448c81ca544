#pragma once
// The operators of the expression language (internal to the expression compiler).

#include "platform/rt/value.h"

namespace rt::expr {

Value add(const Value& a, const Value& b);       // numbers, texts, date + days
Value subtract(const Value& a, const Value& b);  // texts: the left's trailing blanks move last
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);
Value negate(const Value& a);
Value logicalNot(const Value& a);

// "=" compares texts up to the right one's length; "==" compares them exactly.
Value equal(const Value& a, const Value& b);
Value exactEqual(const Value& a, const Value& b);
Value notEqual(const Value& a, const Value& b);
Value less(const Value& a, const Value& b);
Value lessEqual(const Value& a, const Value& b);
Value greater(const Value& a, const Value& b);
Value greaterEqual(const Value& a, const Value& b);
Value contains(const Value& a, const Value& b);  // a $ b: a occurs in b

}  // namespace rt::expr
