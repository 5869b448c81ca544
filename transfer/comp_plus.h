#pragma once
// COMPPLUS: the automation wrapper of the zip control. Each of the control's 45 properties has
// a read and a write (a property get and put with its dispatch id and variant type); values
// pass unchanged. Late-bound callers use Get and Put by name. Until the control is created
// every call raises the run time's null-object error.

#include <string_view>

#include "platform/ole/ole_control.h"
#include "platform/ole/zip_archive.h"
#include "platform/ole/zip_control_properties.h"
#include "platform/rt/error.h"
#include "platform/rt/value.h"

namespace ole {
class ZipControl;
}

namespace transfer {

using ole::ZipActionCheck;
using ole::ZipActionCompress;
using ole::ZipActionExtract;
using ole::ZipActionNone;

class COMPPLUS : public ole::OleControl {
 public:
  // Read and write of a property by name (case-insensitive); an unknown name raises.
  rt::Value Get(std::string_view name) const;
  rt::Value Put(std::string_view name, const rt::Value& value);
  // The control's about box (dispatch id -552); no result.
  rt::Value AboutBox();
  // The error of the control's last action, whose status Status() gives: it names the
  // archive, member or file at fault (none after a success).
  const rt::Error& LastError() const;
  // What the control asks between the blocks of a check or an extraction (ole::KeepGoing).
  void SetKeepGoing(ole::KeepGoing keepGoing);

  // Each property by its own name: Status() reads it, ZipFile(value) writes it.
#define TRANSFER_COMPPLUS_ACCESSORS(id, name, type)       \
  rt::Value name() const {                                \
    return read({id, #name, ole::VarType::type});         \
  }                                                       \
  rt::Value name(const rt::Value& value) {                \
    return write({id, #name, ole::VarType::type}, value); \
  }
  OLE_ZIP_CONTROL_PROPERTIES(TRANSFER_COMPPLUS_ACCESSORS)
#undef TRANSFER_COMPPLUS_ACCESSORS

 private:
  // The control behind the wrapper; raises the null-object error for the operation without it.
  ole::ZipControl& control(const char* operation) const;
  rt::Value read(const ole::ZipControlProperty& property) const;
  rt::Value write(const ole::ZipControlProperty& property, const rt::Value& value);
  rt::Value invoke(const ole::MethodDesc& method, std::span<const rt::Value> args) const;
};

}  // namespace transfer
