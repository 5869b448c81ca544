#pragma once
// An automation object: calls on a dispatch interface as a method descriptor describes them.

#include <memory>
#include <span>

#include "platform/ole/dispatch.h"
#include "platform/rt/symbol.h"
#include "platform/rt/value.h"

namespace ole {

// One automation call: member name and dispatch id, the kind of call, the number of
// parameters and the variant types of the parameters and of the result.
struct MethodDesc {
  rt::Symbol name;
  int32_t dispId = 0;
  InvokeKind kind = InvokeKind::PropertyGet;
  int paramCount = 0;
  VarType paramType = VarType::Empty;
  VarType resultType = VarType::Empty;
};

class OLEAutoObject {
 public:
  explicit OLEAutoObject(std::shared_ptr<Dispatch> dispatch) : dispatch_(std::move(dispatch)) {}

  // Converts the arguments to the parameter type, performs the call and converts its result.
  // Raises an argument error when the argument count differs from the descriptor's.
  rt::Value InvokeMethod(const MethodDesc& method, std::span<const rt::Value> args);

 private:
  std::shared_ptr<Dispatch> dispatch_;
};

}  // namespace ole
