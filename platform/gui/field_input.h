#pragma once
// Reads the text typed into a field's edit as the field's value, by the program's locale:
// dates in the date format (two-digit years within the hundred years from the epoch), numbers
// with the locale's decimal and thousands separators. A text that is not such a value, or
// does not fit the column, is refused with the reason; nothing is rounded or cut.

#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace gui {

// A field's type letter, length and decimals, as the table's structure gives them.
struct FieldShape {
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

struct FieldInput {
  rt::Value value;
  std::string problem;  // empty when the text was read; else why not, for the user
  bool ok() const { return problem.empty(); }
};

FieldInput readFieldInput(const FieldShape& field, std::string_view text);

// How many characters the field's edit takes: a date as its format shows it, a number with
// room for thousands separators, other fields their length.
int editLength(const FieldShape& field);

}  // namespace gui
