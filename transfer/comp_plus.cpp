/*
 * Routes every property access through invoke, which builds a method description from the
 * property's dispatch id and variant type and passes it to the automation object. Access by name
 * first finds the property in the shared property table. LastError and SetKeepGoing instead reach
 * the native zip control behind the dispatch by downcasting it. Both routes raise EG_NOMETHOD when
 * the object is missing.
 */
#include "transfer/comp_plus.h"

#include "platform/ole/zip_control.h"
#include "platform/rt/error.h"

namespace transfer {
namespace {

// A linear, case-insensitive search in which the first match wins; an unknown name raises and
// names the missing method.
const ole::ZipControlProperty& propertyNamed(std::string_view name) {
  for (const auto& property : ole::kZipControlProperties)
    if (rt::iequals(property.name, name)) return property;
  rt::raise(rt::EG_NOMETHOD, "BASE", std::string(name), "no exported method");
}

}  // namespace

rt::Value COMPPLUS::Get(std::string_view name) const {
  return read(propertyNamed(name));
}

rt::Value COMPPLUS::Put(std::string_view name, const rt::Value& value) {
  return write(propertyNamed(name), value);
}

rt::Value COMPPLUS::AboutBox() {
  return invoke({rt::Symbol("AboutBox"), ole::kZipDispAboutBox, ole::InvokeKind::Method, 0,
                 ole::VarType::Empty, ole::VarType::Void},
                {});
}

const rt::Error& COMPPLUS::LastError() const {
  return control("LastError").LastError();
}

void COMPPLUS::SetKeepGoing(ole::KeepGoing keepGoing) {
  control("SetKeepGoing").SetKeepGoing(std::move(keepGoing));
}

ole::ZipControl& COMPPLUS::control(const char* operation) const {
  // The cast gives null when the dispatch is absent or is not a ole::ZipControl, and both cases
  // raise below.
  const auto control = std::dynamic_pointer_cast<ole::ZipControl>(ControlDispatch());
  if (!control)
    rt::raise(rt::EG_NOMETHOD, "BASE", operation, "null object: the control was not created");
  return *control;
}

rt::Value COMPPLUS::read(const ole::ZipControlProperty& property) const {
  // A property get takes no arguments and returns a value of the property's variant type.
  return invoke({rt::Symbol(property.name), property.dispId, ole::InvokeKind::PropertyGet, 0,
                 ole::VarType::Empty, property.type},
                {});
}

rt::Value COMPPLUS::write(const ole::ZipControlProperty& property, const rt::Value& value) {
  // A property put takes exactly one argument of the property's type and returns nothing.
  return invoke({rt::Symbol(property.name), property.dispId, ole::InvokeKind::PropertyPut, 1,
                 property.type, ole::VarType::Empty},
                {&value, 1});
}

rt::Value COMPPLUS::invoke(const ole::MethodDesc& method, std::span<const rt::Value> args) const {
  if (!AutoObject())
    rt::raise(rt::EG_NOMETHOD, "BASE", method.name.name(),
              "null object: the control was not created");
  return AutoObject()->InvokeMethod(method, args);
}

}  // namespace transfer
