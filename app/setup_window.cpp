#include "app/setup_window.h"

#include "platform/gui/text_box.h"
#include "platform/net/command_text.h"
#include "platform/rt/strings.h"
#include "transfer/stored_password.h"
#include "transfer/unread_settings.h"

namespace app {
namespace {

const gui::DialogTemplate& setUpResource() {
  using gui::ControlKind;
  constexpr unsigned edit = gui::Visible | gui::TabStop | gui::Border | gui::AutoHScroll;
  static const gui::DialogTemplate resource{
      "SetUpWin",
      "Preferences",
      {0, 0, 364, 176},
      {"MS Shell Dlg", 8, false},
      0,
      {
          {100, ControlKind::SingleLineEdit, "cName", "", {100, 18, 133, 13}, edit},
          {101, ControlKind::SingleLineEdit, "cIP", "", {100, 51, 133, 13}, edit},
          {102, ControlKind::SingleLineEdit, "cUserName", "", {100, 84, 133, 13}, edit},
          {103,
           ControlKind::SingleLineEdit,
           "cPassword",
           "",
           {100, 118, 133, 13},
           edit | gui::Password},
          {104,
           ControlKind::PushButton,
           "PushButton1",
           "Save",
           {292, 147, 54, 19},
           gui::Visible | gui::TabStop},
          {105,
           ControlKind::FixedText,
           "FixedText1",
           "Municipal Name",
           {13, 18, 87, 13},
           gui::Visible},
          {106,
           ControlKind::FixedText,
           "FixedText2",
           "FTP Server Address",
           {16, 51, 79, 13},
           gui::Visible},
          {107, ControlKind::FixedText, "FixedText4", "User Name", {16, 84, 80, 13}, gui::Visible},
          {108,
           ControlKind::FixedText,
           "FixedText3",
           "User PassWord",
           {12, 118, 84, 13},
           gui::Visible},
      }};
  return resource;
}

}  // namespace

SetUpWin::SetUpWin(gui::Window* owner, Settings settings,
                   std::function<void(const Settings&)> saved)
    : gui::DataDialog(owner, setUpResource()),
      settings_(std::move(settings)),
      saved_(std::move(saved)) {
  Caption("Preferences");
  HyperLabel(db::HyperLabel("SetUpWin", "Preferences"));
  RegisterMethod("PushButton1", [this] { PushButton1(); });
}

void SetUpWin::Scatter() {
  hTaxDataPath = settings_.TaxDbfPath;
  cName(settings_.TownName);
  cIP(settings_.ServerIP);
  cPassword(settings_.PassWord);
  cUserName(settings_.UserName);
}

// The owner goes on with the values as the next start reads them from the file: the town
// name, the account name and the password without the blanks around them. Text the code page
// cannot hold, a town name that cannot name the archive and an account value no FTP command
// can carry are refused by their field, and nothing is saved; so is a password the key file
// cannot protect, unless the user has a new key made. The stored password stays unless a new
// one was typed, and a Tax.Ini that could not be read at start is written over only when the
// user agrees.
void SetUpWin::PushButton1() {
  if (!gui::checkTypedText(this, "Preferences",
                           {{ControlNamed("cName"), "Municipal Name"},
                            {ControlNamed("cIP"), "FTP Server Address"},
                            {ControlNamed("cUserName"), "User Name"},
                            {ControlNamed("cPassword"), "User PassWord", true}},
                           "Nothing was saved."))
    return;
  const auto refuse = [this](const std::string& text, const char* field) {
    gui::TextBox(this, "Preferences", text, gui::BoxOk | gui::BoxIconExclamation).Show();
    ControlNamed(field).SetFocus();
  };
  const std::string town = cName();
  if (const rt::Result<> checked = CheckTownName(town); !checked.ok())
    return refuse(checked.error().description, "cName");
  for (const auto& [field, label] : {std::pair{"cIP", "The FTP Server Address"},
                                     {"cUserName", "The User Name"},
                                     {"cPassword", "The User PassWord"}})
    if (!net::fitsCommand(FieldGet(field).string()))
      return refuse(net::unfitValueText(label) + " Nothing was saved.", field);
  Settings edited = settings_;
  edited.TownName = StoredTownName(town);
  edited.ServerIP = cIP();
  edited.PassWord = rt::AllTrim(cPassword());
  edited.UserName = rt::AllTrim(cUserName());
  const std::string file = TaxIniPath();
  if (!transfer::WriteOverAgreed(this, "Preferences", file, settings_.TaxIniUnread)) return;
  const std::string stored = StoredPassword(file);
  const bool keepPassword =
      transfer::KeepsStoredPassword(edited.PassWord, settings_.PassWord, stored);
  if (!keepPassword && !edited.PassWord.empty() &&
      !transfer::KeyReadyToProtect(this, "Preferences", file, stored))
    return;
  if (const rt::Result<> saved = SaveSettings(edited, keepPassword); !saved.ok()) {
    gui::TextBox(
        this, "Preferences",
        "The settings could not be saved to " + file + ": " + saved.error().description + ".",
        gui::BoxOk | gui::BoxIconExclamation)
        .Show();
    return;
  }
  settings_ = edited;
  settings_.TaxIniUnread = false;
  if (saved_) saved_(settings_);
  EndWindow();
}

}  // namespace app
