#pragma once
// The about box and the mail dialog of the table menu, opened by the commands named after them.

#include <functional>
#include <string>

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

  // "Send": saves the message as a temporary rich-text file and hands it to the mail client,
  // or, without one, offers to keep the file; then closes.
  void PbSend();
  void PbCancel() { EndDialog(); }
  // True when the mail client counts as installed.
  static bool QueryKey();
  // Keeps at least 200 by 200 pixels and lays the three controls out.
  void Resize() override;

  gui::Control& RichEdit1() const { return *ControlByID(100); }
  // Hands the mail file (a host path) to the mail client; replaceable for tests.
  std::function<void(const std::string& hostFile)> sendMail;
};

// Registers both dialogs by their class names.
void registerHelpDialogs();

}  // namespace app
