#pragma once
// The settings dialog "Preferences": town name and FTP account, saved in "Tax.Ini" in the
// program folder with the password protected.

#include <string>
#include <string_view>

#include "platform/gui/dialog.h"

namespace app {

class StandardSDIWindow;

inline constexpr const char* kDefaultTownName = "Zab CO., INC.";

// "Tax.Ini" in the program folder.
std::string TaxIniPath();
// The FTP password stored in a settings file: protected, or plain text as older files hold it.
// A protected value that cannot be opened reads as empty.
std::string readPassword(const std::string& iniFile);
// Why a town name cannot name the town archive (empty, or holding "\", "/", ":" or ".."),
// or empty when it can.
std::string townNameProblem(std::string_view townName);

class SetUpWin : public gui::DataDialog {
 public:
  explicit SetUpWin(StandardSDIWindow& owner);

  // Fills the edits from the owner's settings.
  void Scatter();
  // "Save": hands the values to the owner, writes "Tax.Ini" and closes.
  void PushButton1();

  std::string cName() const { return FieldGet("cName").string(); }
  void cName(std::string_view v) { FieldPut("cName", v); }
  std::string cIP() const { return FieldGet("cIP").string(); }
  void cIP(std::string_view v) { FieldPut("cIP", v); }
  std::string cUserName() const { return FieldGet("cUserName").string(); }
  void cUserName(std::string_view v) { FieldPut("cUserName", v); }
  std::string cPassword() const { return FieldGet("cPassword").string(); }
  void cPassword(std::string_view v) { FieldPut("cPassword", v); }

  std::string hTaxDataPath;  // the owner's data folder, neither shown nor saved

 private:
  StandardSDIWindow& owner_;
};

}  // namespace app
