#pragma once
// Dialogs built from templates: every control of the template is created on construction and
// reached by id or by label name; push buttons call the dialog's method of their name.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/font.h"
#include "platform/gui/resource.h"
#include "platform/gui/window.h"
#include "platform/rt/value.h"

class QDialog;

namespace gui {

class DialogWindow : public Window {
 public:
  DialogWindow(Window* owner, const DialogTemplate& resource, bool modal = false);
  ~DialogWindow() override;

  // Shows the dialog, centred over its owner's window; a modal one returns when it has closed.
  void Show(int showState = ShowNormal) override;
  void EndDialog(int result = 0);
  int Result() const { return result_; }

  Control* ControlByID(int id) const;  // null when the template has no such control
  Control* ControlByName(std::string_view name) const;
  // As ControlByName, raising an error for a name the template lacks.
  Control& ControlNamed(std::string_view name) const;
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

  QDialog* dialog() const;
  QWidget* surface() const { return widget(); }  // where the controls stand
  BaseUnits Units() const { return base_; }

 private:
  void placeOverOwner();

  bool modal_;
  bool centred_ = false;  // on the screen
  int result_ = 0;
  BaseUnits base_;
  std::vector<std::unique_ptr<Control>> controls_;
};

// A dialog whose controls are read and written as fields by label name.
class DataDialog : public DialogWindow {
 public:
  DataDialog(Window* owner, const DialogTemplate& resource, bool modal = false)
      : DialogWindow(owner, resource, modal) {}

  // The text of the control of that name.
  rt::Value FieldGet(std::string_view name) const;
  // Sets it from a string (nil clears it); other types raise a data-type error.
  void FieldPut(std::string_view name, const rt::Value& value);
};

}  // namespace gui
