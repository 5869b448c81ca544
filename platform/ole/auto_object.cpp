/*
 * Makes one automation call as its descriptor says, with every value converted on the way in and
 * out.
 */
#include "platform/ole/auto_object.h"

#include <vector>

#include "platform/rt/error.h"

namespace ole {

rt::Value OLEAutoObject::InvokeMethod(const MethodDesc& method, std::span<const rt::Value> args) {
  if (static_cast<int>(args.size()) != method.paramCount)
    rt::raise(rt::EG_ARG, "OLE", method.name.name(), "wrong number of arguments");
  std::vector<rt::Value> converted;
  // All arguments share the single paramType; one that does not fit raises before the call is
  // made.
  for (const auto& arg : args) converted.push_back(toVariant(arg, method.paramType));
  return toVariant(dispatch_->Invoke(method.dispId, method.kind, converted), method.resultType);
}

}  // namespace ole
