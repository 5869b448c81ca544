#pragma once
// BkUpCompPlus: the back-up dialog. "Back Up and Send File" packs the six exchange tables into
// the town archive TaxDbfPath + "DnLoad\" + TownName + ".zip" and uploads it; "Send File Only"
// uploads the archive as it is. Each button reports in the status lines and a message box,
// then closes the dialog.
//
// The dialog also hosts the zip control: the merge window creates one without showing it and
// drives ZipControl() to check and extract archives.

#include <string>

#include "platform/gui/dialog.h"
#include "transfer/back_up_owner.h"
#include "transfer/comp_plus.h"

namespace transfer {

class BkUpCompPlus : public gui::DataDialog {
 public:
  // Builds the dialog (not shown) and creates its zip control from the stored object in
  // "Zabftp.MDF". The buttons read the settings of `settings` as they stand at each press
  // (it outlives the dialog); the merge window gives none, as it only uses the zip control.
  explicit BkUpCompPlus(gui::Window* owner, BackUpOwner* settings = nullptr);

  // The zip control; usable when ZipControlProblem() is empty.
  COMPPLUS& ZipControl() { return oDCOCX_CompPlus1; }
  // Why the zip control could not be created (the storage file is missing or damaged).
  const std::string& ZipControlProblem() const { return zipProblem_; }

  void PushButton1();  // "Back Up and Send File"
  void PushButton2();  // "Send File Only"

  gui::Control* oCCPushButton1;
  gui::Control* oDCZabIcon;
  gui::Control* oCCPushButton2;
  gui::Control* oDCcMsg1;
  gui::Control* oDCcMsg2;
  gui::Control* oDCcMsg3;
  COMPPLUS oDCOCX_CompPlus1;
  std::string hFileSpec;  // the six table paths, each followed by a blank
  std::string hFileName;  // the town archive

 private:
  // Reads the owner's settings and builds hFileName; false after telling the user that the
  // town name is unusable.
  bool readyToSend();
  // Date and time of the town archive as the file search finds it.
  std::string archiveStamp() const;
  // Uploads the archive and reports the outcome in status line 3 and the box.
  void sendArchive();
  void closeWithBox(const std::string& text, int type);

  BackUpOwner* settings_;
  std::string zipProblem_;
};

}  // namespace transfer
