#pragma once
// Automation: dispatch interfaces reached by dispatch id, and the variant types of their
// parameters and results.

#include <cstdint>
#include <span>

#include "platform/rt/value.h"

namespace ole {

// Invocation kinds, numbered as the automation invocation flags.
enum class InvokeKind : int { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// Variant type codes.
enum class VarType : int {
  Empty = 0,
  I2 = 2,            // 16-bit integer
  I4 = 3,            // 32-bit integer
  BStr = 8,          // string
  Bool = 11,         // logic
  Void = 24,         // no value
  UserDefined = 29,  // an enumeration, carried as a 32-bit integer
};

// A control's dispatch interface. Invoke raises rt::RuntimeError for an unknown id or kind.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual rt::Value Invoke(int32_t dispId, InvokeKind kind, std::span<const rt::Value> args) = 0;
};

// Converts a value to a variant type: integers (I2 range-checked), logic, strings. A string
// variant also takes an array of strings (a list, as a safe array of strings would carry).
// Raises a data-type error when the value does not convert.
rt::Value toVariant(const rt::Value& value, VarType type);

}  // namespace ole
