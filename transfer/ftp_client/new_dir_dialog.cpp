/*
 * Builds the new-folder dialog from a fixed template and decides, on OK, whether the typed name
 * may be kept. ZQ_NewDirDialog lays out the four controls and binds each one by its ID.
 * NewDirDialog adds the listing it was given and registers OKButton and CancelButton under the
 * template's button names. OKButton checks the typed text, then compares it in upper case against
 * every showable listed name, and stores it in newDirName_ only when both checks pass, just before
 * ending the dialog; CancelButton clears it.
 */
#include "transfer/ftp_client/new_dir_dialog.h"

#include "platform/gui/text_box.h"
#include "platform/rt/strings.h"

namespace transfer {
namespace {

using gui::ControlKind;

constexpr const char* kCaption = "ZQ FTP Sample";

// The template is built once, on the first call, and the same object is returned to every dialog.
// IDs 100 to 103 must match the ControlByID calls in the constructor, so the two must change
// together.
const gui::DialogTemplate& dialogResource() {
  constexpr unsigned button = gui::Visible | gui::TabStop;
  static const gui::DialogTemplate resource{
      "ZQ_NewDirDialog",
      kCaption,
      {6, 17, 234, 64},
      {"MS Sans Serif", 8, false},
      0,
      {
          {100,
           ControlKind::FixedText,
           "FixedText1",
           "New Directory",
           {18, 9, 53, 12},
           gui::Visible},
          {101,
           ControlKind::SingleLineEdit,
           "NewDir",
           "",
           {18, 22, 194, 12},
           gui::Visible | gui::SunkenEdge | gui::Border | gui::AutoHScroll | gui::TabStop},
          {102, ControlKind::PushButton, "OKButton", "OK", {18, 38, 48, 12}, button},
          {103, ControlKind::PushButton, "CancelButton", "Cancel", {164, 38, 48, 12}, button},
      }};
  return resource;
}

}  // namespace

ZQ_NewDirDialog::ZQ_NewDirDialog(gui::Window* owner)
    : gui::DialogWindow(owner, dialogResource(), true),
      oDCFixedText1(ControlByID(100)),
      oDCNewDir(ControlByID(101)),
      oCCOKButton(ControlByID(102)),
      oCCCancelButton(ControlByID(103)) {
  Caption(kCaption);
  HyperLabel(db::HyperLabel("ZQ_NewDirDialog", kCaption));
}

NewDirDialog::NewDirDialog(gui::Window* owner, std::vector<ListingEntry> entries)
    : ZQ_NewDirDialog(owner), dirEntries_(std::move(entries)) {
  // The registered names are those of the template's two push buttons.
  RegisterMethod("OKButton", [this] { OKButton(); });
  RegisterMethod("CancelButton", [this] { CancelButton(); });
}

void NewDirDialog::OKButton() {
  // When checkTypedText refuses the text, the method returns before EndDialog, so the dialog stays
  // open and newDirName_ keeps its earlier value.
  if (!gui::checkTypedText(nullptr, "ERROR", {{*oDCNewDir, "The name"}}, "Type another name."))
    return;
  const std::string typed = oDCNewDir->TextValue();
  // The key is upper-cased so that a typed "Data" matches a listed "DATA" as a duplicate. The box
  // then shows this upper-case key, not the text as typed.
  const std::string key = rt::Upper(typed);
  // A name the program cannot show is not what was typed: its "?" stand for other characters.
  for (const ListingEntry& entry : dirEntries_)
    if (entry.shown != NameShown::Unshowable && rt::Upper(entry.name) == key) {
      gui::TextBox(nullptr, "ERROR", "Directory name " + key + " already exists !").Show();
      return;
    }
  // The name is kept as typed, not as the upper-case key.
  newDirName_ = typed;
  EndDialog();
}

void NewDirDialog::CancelButton() {
  // Clearing the name makes NewDir() read empty once the dialog ends through Cancel.
  newDirName_.clear();
  EndDialog();
}

}  // namespace transfer
