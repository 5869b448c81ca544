/*
 * Converts between structure arrays and Column records, and between field values and their text
 * forms, using the upper-case type letter. Every other helper reads structure entries through
 * element, so a short entry raises a bound error that names the caller's operation. defaultFor,
 * fieldValue and fieldText each switch on the letters C, N, D, L and M; any other letter gives nil
 * or passes the value through unchanged.
 */
#include "platform/db/in_memory/array_fields.h"

#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"

namespace db {
namespace {

// Raises a data type error naming the field, its type text and the value's type letter; it never
// returns, so callers need no code after it.
[[noreturn]] void wrongType(const Column& column, const rt::Value& value) {
  rt::raise(rt::EG_DATATYPE, "BASE", "Usual2String",
            "data type error: field " + column.name + " (" + column.type +
                ") holds a value of type " + value.typeLetter());
}

}  // namespace

rt::Value& element(rt::Array& array, int n, const char* operation) {
  // The size_t cast happens only once n is known to be at least 1; for a 3-element array n = 3
  // reads index 2 and n = 4 raises.
  if (n < 1 || static_cast<size_t>(n) > array.size())
    rt::raise(rt::EG_BOUND, "BASE", operation, "array access: element " + std::to_string(n));
  return array[n - 1];
}

Column columnOf(const rt::Value& entry, const char* operation) {
  if (!entry.isArray())
    rt::raise(rt::EG_ARG, "BASE", operation, "argument error: a structure entry is expected");
  rt::Array& e = *entry.array();
  const std::string& letter = element(e, 2, operation).string();
  // Only the first character of the type text counts, upper-cased, so "numeric" gives 'N'; an
  // empty text gives ' ', which every switch here treats as an unknown letter.
  return {element(e, 1, operation).string(),
          letter.empty() ? ' ' : rt::upperAscii(letter.substr(0, 1))[0],
          element(e, 3, operation).integer(), element(e, 4, operation).integer()};
}

std::vector<Column> columnsOf(const rt::Array& structure, const char* operation) {
  std::vector<Column> columns;
  columns.reserve(structure.size());
  for (const rt::Value& entry : structure) columns.push_back(columnOf(entry, operation));
  return columns;
}

rt::Value defaultFor(char type) {
  switch (type) {
    case 'C':
    case 'M':
      return std::string();
    case 'N':
      return 0;
    case 'D':
      return rt::Date();
    case 'L':
      return false;
    default:
      return {};
  }
}

rt::Value fieldValue(std::string_view text, const Column& column) {
  switch (column.type) {
    case 'C':
      return rt::PadR(text, column.length);
    case 'N':
      return rt::Val(text);
    case 'D':
      return rt::CToD(text);
    case 'L':
      // The empty check comes first, so an empty text is false even though it would be found
      // inside the list.
      return !text.empty() && rt::At(text, "Y:y:T:t") > 0;
    case 'M':
      return std::string(text);
    default:
      return {};
  }
}

rt::Value fieldText(const rt::Value& value, const Column& column) {
  if (value.isNil()) {
    switch (column.type) {
      case 'C':
      case 'N':
        return rt::Space(column.length);
      case 'D':
        return rt::Space(8);
      case 'L':
        return rt::Space(1);
      case 'M':
        return std::string();
      default:
        return value;
    }
  }
  switch (column.type) {
    case 'C':
      if (!value.isString()) wrongType(column, value);
      return rt::PadR(value.string(), column.length);
    case 'N':
      if (!value.isNumeric()) wrongType(column, value);
      return rt::Str(value, column.length, column.decimals);
    case 'D':
      if (!value.isDate()) wrongType(column, value);
      return rt::DToS(value.date());
    case 'L':
      if (!value.isLogic()) wrongType(column, value);
      return std::string(value.logic() ? "T" : "F");
    case 'M':
      if (!value.isString()) wrongType(column, value);
      return value;
    default:
      return value;
  }
}

}  // namespace db
