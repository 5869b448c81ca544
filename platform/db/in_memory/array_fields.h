#pragma once
// Helpers of the in-memory table server: checked array access, structure entries, default
// values and the text form of field values.

#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/value.h"

namespace db {

// Element n (1-based) of an array; an array bound error naming `operation` otherwise.
rt::Value& element(rt::Array& array, int n, const char* operation);

// One entry of a structure array: {name, type letter, length, decimals}.
struct Column {
  std::string name;
  char type = ' ';  // upper case
  int length = 0;
  int decimals = 0;
};
Column columnOf(const rt::Value& entry, const char* operation);
std::vector<Column> columnsOf(const rt::Array& structure, const char* operation);

// "" for C and M, 0 for N, the empty date for D, false for L, nil for other letters.
rt::Value defaultFor(char type);

// The value of a field's text: C padded or cut to the length, N and D read as numbers and
// dates in the user's format, L true when the text occurs in "Y:y:T:t" (an empty text is
// false), M as it is; nil for other letters.
rt::Value fieldValue(std::string_view text, const Column& column);
// The text of a field's value: C padded or cut, N right-aligned at length and decimals, D as
// yyyymmdd, L as T or F, M as it is; other letters give the value unchanged. A field without
// a value gives blanks (C, N, D, L) or "" (M). A value of another type is an argument error.
rt::Value fieldText(const rt::Value& value, const Column& column);

}  // namespace db
