#pragma once
// The about box and the mail dialog of the table menu, opened by the commands named after them.

#include "platform/gui/dialog.h"

namespace app {

class HelpAbout : public gui::DialogWindow {
 public:
  explicit HelpAbout(gui::Window* owner);
  void PushButton1() { EndDialog(); }
};

class MailDlg : public gui::DialogWindow {
 public:
  explicit MailDlg(gui::Window* owner);

  // "Send": saves the message as a temporary RTF file and hands it to the mail client, or,
  // without one or when the hand-over fails, offers to keep the file; then closes. A file
  // that cannot be written is reported and the dialog stays open with the message.
  void PbSend();
  void PbCancel() { EndDialog(); }
  // True when the mail client counts as installed: the desktop has a handler for mailto
  // links, or the registry names the client.
  static bool QueryKey();
  // Keeps at least 200 by 200 pixels and lays the three controls out.
  void Resize() override;

  gui::Control& RichEdit1() const { return *ControlByID(100); }
};

// Registers both dialogs by their class names.
void registerHelpDialogs();

}  // namespace app
