/*
 * Turns a dynamic value into the kind a typed column property holds, or raises EG_DATATYPE when
 * its type does not fit that kind.
 */
#include "tables/core/typed_value.h"

#include "platform/rt/error.h"

namespace tables {

rt::Value convertTo(PropertyKind kind, int decimals, const rt::Value& value) {
  switch (kind) {
    case PropertyKind::String:
      if (value.isString()) return value;
      if (value.isNil()) return rt::Value(std::string());
      break;
    case PropertyKind::Date:
      if (value.isDate()) return value;
      if (value.isNil()) return rt::Value(rt::Date());
      break;
    case PropertyKind::Float:
      // Any numeric value becomes a float carrying the column's decimals, so an integer 5 for an N
      // 12,2 column comes back as 5.0 with two decimals.
      if (value.isNumeric()) return rt::Value(value.number(), decimals);
      if (value.isNil()) return rt::Value(0.0, decimals);
      break;
    case PropertyKind::Integer:
      if (value.isNumeric()) return rt::Value(value.integer());
      if (value.isNil()) return rt::Value(0);
      break;
  }
  // Reached when no case of the switch returned, that is, the value has a type other than the
  // kind's own, numeric or nil.
  rt::raise(rt::EG_DATATYPE, "BASE", "conversion",
            std::string("value of type ") + value.typeLetter() + " does not convert");
}

}  // namespace tables
