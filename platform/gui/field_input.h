#pragma once
// Reads the text typed into a field's edit as the field's value, by the program's locale:
// dates in the date format (two-digit years within the hundred years from the epoch), numbers
// with the locale's decimal and thousands separators. A text that is not such a value, or
// does not fit the column, is refused with the reason; nothing is rounded or cut. The edits take
// the text whole, so that what does not fit is refused here rather than cut as it is typed.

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

}  // namespace gui
