#pragma once
// The run time's comparison of values, as its "=", "==" and "<" operators see them.

#include "platform/rt/value.h"

namespace rt {

// -1, 0 or 1. Numbers compare by value, texts byte by byte, dates by day, false before true.
// Without `exact`, a text equals another that it begins with ("abc" vs "ab": 0; "" matches
// every text). Raises an argument error naming `op` for values that have no order between
// them.
int compare(const Value& a, const Value& b, const char* op = "<", bool exact = false);

// The "=" comparison (with `exact`, "=="): as compare, and nil equals only nil.
bool equals(const Value& a, const Value& b, const char* op = "=", bool exact = false);

}  // namespace rt
