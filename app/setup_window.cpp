#include "app/setup_window.h"

#include "platform/gui/text_box.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"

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

// The values as typed go to the owner; the file gets them trimmed. Text the code page cannot
// hold and a town name that cannot name the archive as the next start reads it are refused,
// and nothing is saved.
void SetUpWin::PushButton1() {
  if (!gui::checkTypedText(this, "Preferences",
                           {{ControlNamed("cName"), "Municipal Name"},
                            {ControlNamed("cIP"), "FTP Server Address"},
                            {ControlNamed("cUserName"), "User Name"},
                            {ControlNamed("cPassword"), "User PassWord", true}},
                           "Nothing was saved."))
    return;
  const std::string town = cName();
  if (const rt::Result<> checked = CheckTownName(town); !checked.ok()) {
    gui::TextBox(this, "Preferences", checked.error().description,
                 gui::BoxOk | gui::BoxIconExclamation)
        .Show();
    ControlNamed("cName").SetFocus();
    return;
  }
  Settings edited = settings_;
  edited.TownName = town;
  edited.ServerIP = cIP();
  edited.PassWord = cPassword();
  edited.UserName = cUserName();
  if (const rt::Result<> saved = SaveSettings(edited); !saved.ok()) {
    gui::TextBox(this, "Preferences",
                 "The settings could not be saved to " + rt::hostPath(TaxIniPath()).string() +
                     ": " + saved.error().description + ".",
                 gui::BoxOk | gui::BoxIconExclamation)
        .Show();
    return;
  }
  settings_ = edited;
  if (saved_) saved_(settings_);
  EndWindow();
}

}  // namespace app
