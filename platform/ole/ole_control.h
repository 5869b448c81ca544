#pragma once
// Host of an outside control created from a stored object, reached through automation.

#include <memory>

#include "platform/ole/auto_object.h"
#include "platform/ole/stored_control.h"

namespace ole {

class OleControl {
 public:
  virtual ~OleControl() = default;

  // Creates the control that the stored object names, with its design-time values, then calls
  // InitAutoObject. A file name without folder is looked for in the current folder, then in
  // the program folder. Raises rt::RuntimeError when the file or the stored object is missing
  // or names an unknown class.
  bool CreateFromAppDocStorage(const OleAppDocStorage& storage);

  // Attaches an automation object to the control's dispatch interface, when there is one.
  virtual OleControl& InitAutoObject();

  // The automation object, or null before the control is created.
  const std::shared_ptr<OLEAutoObject>& AutoObject() const { return autoObject_; }

 protected:
  // The created control's dispatch interface, or null.
  const std::shared_ptr<Dispatch>& ControlDispatch() const { return control_; }

 private:
  std::shared_ptr<Dispatch> control_;
  std::shared_ptr<OLEAutoObject> autoObject_;
};

}  // namespace ole
