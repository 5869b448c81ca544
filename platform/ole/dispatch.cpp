/*
 * Checks a run-time value against an automation variant type and gives the value to pass on. Empty
 * and Void give nothing, Bool and BStr the value unchanged, and I2, I4 and UserDefined an integer.
 * A wrong kind raises "type mismatch", and a number out of range raises "overflow".
 */
#include "platform/ole/dispatch.h"

#include <limits>

#include "platform/rt/error.h"

namespace ole {
namespace {

// The code chooses the text: any code other than EG_DATATYPE reads "overflow".
[[noreturn]] void typeMismatch(int genCode = rt::EG_DATATYPE) {
  rt::raise(genCode, "OLE", "Invoke", genCode == rt::EG_DATATYPE ? "type mismatch" : "overflow");
}

bool isStringList(const rt::Value& value) {
  if (!value.isArray()) return false;
  for (const auto& item : *value.array())
    if (!item.isString()) return false;
  return true;
}

}  // namespace

rt::Value toVariant(const rt::Value& value, VarType type) {
  switch (type) {
    case VarType::Empty:
    case VarType::Void:
      return {};
    case VarType::Bool:
      if (!value.isLogic()) typeMismatch();
      return value;
    case VarType::BStr:
      // An array passes only when each item is a string; an empty array passes.
      if (!value.isString() && !isStringList(value)) typeMismatch();
      return value;
    case VarType::I2:
    case VarType::I4:
    case VarType::UserDefined: {
      if (!value.isNumeric()) typeMismatch();
      double number = value.number();
      bool narrow = type == VarType::I2;
      double low =
          narrow ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min();
      double high =
          narrow ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max();
      // The range is checked before integer() is taken: 40000 overflows I2 (at most 32767) but
      // fits I4. UserDefined keeps the 32-bit bounds.
      if (number < low || number > high) typeMismatch(rt::EG_NUMOVERFLOW);
      return rt::Value(value.integer());
    }
  }
  // Reached for a type the switch does not list.
  typeMismatch();
}

}  // namespace ole
