#pragma once
// The settings dialog "Preferences": town name and FTP account, saved in "Tax.Ini" in the
// program folder with the password protected.

#include <functional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "platform/gui/dialog.h"

namespace app {

class SetUpWin : public gui::DataDialog {
 public:
  // Edits a copy of `settings`; "Save" hands the edited value to `saved`.
  SetUpWin(gui::Window* owner, Settings settings, std::function<void(const Settings&)> saved);

  // Fills the edits from the settings.
  void Scatter();
  // "Save": writes "Tax.Ini", hands the values on and closes.
  void PushButton1();

  std::string cName() const { return FieldGet("cName").string(); }
  void cName(std::string_view v) { FieldPut("cName", v); }
  std::string cIP() const { return FieldGet("cIP").string(); }
  void cIP(std::string_view v) { FieldPut("cIP", v); }
  std::string cUserName() const { return FieldGet("cUserName").string(); }
  void cUserName(std::string_view v) { FieldPut("cUserName", v); }
  std::string cPassword() const { return FieldGet("cPassword").string(); }
  void cPassword(std::string_view v) { FieldPut("cPassword", v); }

  std::string hTaxDataPath;  // the data folder, neither shown nor saved

 private:
  Settings settings_;
  std::function<void(const Settings&)> saved_;
};

}  // namespace app
