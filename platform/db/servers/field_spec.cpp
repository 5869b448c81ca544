/*
 * Implements the column description. The constructor keeps only the type's first letter,
 * upper-cased. Transform picks its text by the value's own type, and PerformValidations picks its
 * rule by the column's type letter.
 */
#include "platform/db/servers/field_spec.h"

#include <cctype>

#include "platform/rt/dates.h"
#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"

namespace db {

// An empty type becomes ' ', and PerformValidations accepts any value for it. "numeric" and "n"
// both become 'N'.
FieldSpec::FieldSpec(db::HyperLabel label, std::string_view type, int length, int decimals)
    : label_(std::move(label)),
      type_(type.empty() ? ' '
                         : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])))),
      length_(length),
      decimals_(decimals) {}

std::string FieldSpec::Transform(const rt::Value& value) const {
  switch (value.type()) {
    case rt::ValueType::String:
      return rt::PadR(value.string(), length_);
    case rt::ValueType::Integer:
    case rt::ValueType::Float:
      return rt::Str(value, length_, decimals_);
    case rt::ValueType::Date:
      return rt::DToC(value.date());
    case rt::ValueType::Logic:
      return value.logic() ? "T" : "F";
    // A value of none of these types gives blanks as wide as the column, or no blanks when the
    // length is negative.
    default:
      return std::string(static_cast<size_t>(std::max(length_, 0)), ' ');
  }
}

bool FieldSpec::PerformValidations(const rt::Value& value) const {
  switch (type_) {
    case 'C':
    case 'M':
      // Memo text has no width limit. Character text must fit within length_, counted in bytes.
      return value.isString() &&
             (type_ == 'M' || static_cast<int>(value.string().size()) <= length_);
    case 'N':
      return value.isNumeric() && rt::NumberFieldText(value, length_, decimals_).has_value();
    case 'D':
      return value.isDate();
    case 'L':
      return value.isLogic();
    default:
      return true;
  }
}

}  // namespace db
