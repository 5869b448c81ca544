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
  // "Zabftp.MDF"; a missing storage file raises rt::RuntimeError. The buttons need an owner
  // that is a BackUpOwner.
  explicit BkUpCompPlus(gui::Window* owner);

  // The zip control, ready once the constructor has returned.
  COMPPLUS& ZipControl() { return oDCOCX_CompPlus1; }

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
  // The owner's settings, or none after telling the user that the town name is unusable.
  BackUpOwner* readyOwner();
  // Date and time of the town archive as the file search finds it.
  std::string archiveStamp() const;
  // Uploads the archive and reports the outcome in status line 3 and the box.
  void sendArchive(BackUpOwner& owner);
  void closeWithBox(const std::string& text, int type);
};

}  // namespace transfer
