#pragma once
// The dialog that asks for a new folder's name. "OK" refuses a name that the given listing
// already holds (letter case ignored; a listed name the program cannot show holds none) or
// that holds characters the code page lacks, and keeps the dialog open; an empty name is
// accepted.

#include <string>
#include <vector>

#include "platform/gui/dialog.h"
#include "transfer/ftp_client/list_rows.h"

namespace transfer {

class ZQ_NewDirDialog : public gui::DialogWindow {
 public:
  explicit ZQ_NewDirDialog(gui::Window* owner);

  gui::Control* oDCFixedText1;
  gui::Control* oDCNewDir;
  gui::Control* oCCOKButton;
  gui::Control* oCCCancelButton;
};

class NewDirDialog : public ZQ_NewDirDialog {
 public:
  NewDirDialog(gui::Window* owner, std::vector<ListingEntry> entries);

  // The accepted name: empty until OK accepts one, and after Cancel.
  const std::string& NewDir() const { return newDirName_; }
  void OKButton();
  void CancelButton();

 private:
  std::vector<ListingEntry> dirEntries_;
  std::string newDirName_;
};

}  // namespace transfer
