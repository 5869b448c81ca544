#include "app/setup_window.h"

#include "app/main_window.h"
#include "platform/gui/text_box.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/secret.h"
#include "platform/rt/strings.h"
#include "transfer/town_name.h"

namespace app {
namespace {

constexpr std::size_t kValueLimit = 99;          // what a 100-byte profile buffer holds
constexpr std::size_t kStoredSecretLimit = 512;  // a protected 99-character password fits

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

std::string TaxIniPath() {
  return rt::WorkDir() + "Tax.Ini";
}

std::string readPassword(const std::string& iniFile) {
  std::string stored =
      rt::GetPrivateProfileString("Owner", "PassWord", "", iniFile, kStoredSecretLimit + 1);
  try {
    return rt::unprotect(stored).substr(0, kValueLimit);
  } catch (const rt::RuntimeError&) {
    return {};
  }
}

std::string townNameProblem(std::string_view townName) {
  if (rt::AllTrim(townName).empty()) return "Please enter the Municipal Name.";
  if (!transfer::isUsableTownName(townName))
    return "The Municipal Name names the town's archive file, so it cannot contain "
           "\\, /, : or \"..\".";
  return {};
}

SetUpWin::SetUpWin(StandardSDIWindow& owner)
    : gui::DataDialog(&owner, setUpResource()), owner_(owner) {
  Caption("Preferences");
  HyperLabel(db::HyperLabel("SetUpWin", "Preferences"));
  RegisterMethod("PushButton1", [this] { PushButton1(); });
}

void SetUpWin::Scatter() {
  hTaxDataPath = owner_.TaxDbfPath;
  cName(owner_.TownName);
  cIP(owner_.ServerIP);
  cPassword(owner_.PassWord);
  cUserName(owner_.UserName);
}

void SetUpWin::PushButton1() {
  const std::string town = cName();
  if (std::string problem = townNameProblem(town); !problem.empty()) {
    gui::TextBox(this, "Preferences", problem, gui::BoxOk | gui::BoxIconExclamation).Show();
    ControlNamed("cName").SetFocus();
    return;
  }
  owner_.TownName = town;
  owner_.ServerIP = cIP();
  owner_.PassWord = cPassword();
  owner_.UserName = cUserName();

  const std::string ini = TaxIniPath();
  bool saved =
      rt::WritePrivateProfileString("Owner", "TownName", rt::AllTrim(town), ini) &&
      rt::WritePrivateProfileString("Owner", "PassWord", rt::protect(rt::AllTrim(owner_.PassWord)),
                                    ini) &&
      rt::WritePrivateProfileString("Owner", "UserName", rt::AllTrim(owner_.UserName), ini) &&
      rt::WritePrivateProfileString("Defaults", "IP", owner_.ServerIP, ini);
  if (!saved) {
    gui::TextBox(this, "Preferences", "The settings could not be saved to " + ini + ".",
                 gui::BoxOk | gui::BoxIconExclamation)
        .Show();
    return;
  }
  EndWindow();
}

}  // namespace app
