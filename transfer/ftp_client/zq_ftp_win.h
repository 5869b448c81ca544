#pragma once
// ZQ_FTPWin: the FTP client dialog as laid out, with its 22 controls, the bold font of five
// of them, the two lists' context menus and "OK". Its own "Connect" is a built-in upload of
// the town archive into "/VornaCo/"; FtpWin replaces it with the interactive client.

#include <QCheckBox>
#include <QProgressBar>
#include <chrono>
#include <memory>
#include <string>

#include "platform/gui/dialog.h"
#include "platform/gui/font.h"
#include "transfer/ftp_client/context_menus.h"
#include "transfer/ftp_client/my_ftp.h"
#include "transfer/ftp_client/my_list_view.h"

namespace transfer {

// What the built-in upload reads of its owner, the main window.
class FtpClientOwner {
 public:
  virtual ~FtpClientOwner() = default;
  virtual std::string TaxDbfPath() const = 0;  // ends in "\"
  virtual std::string TownName() const = 0;
  virtual std::string ServerIP() const = 0;
};

// The built-in upload's account: section Upload, keys UserName and PassWord (protected) of
// "Tax.Ini" in the program folder. No built-in values.
struct UploadAccount {
  std::string userName;
  std::string passWord;
};
UploadAccount readUploadAccount();

class ZQ_FTPWin : public gui::DialogWindow, public FtpStatusLine {
 public:
  explicit ZQ_FTPWin(gui::Window* owner);
  ~ZQ_FTPWin() override;

  void OKButton();      // ends the dialog with 0
  void CancelButton();  // ends the dialog with 1
  // Uploads the owner's town archive into "/VornaCo/" (after deleting the town archive in the
  // login folder), each step tried a bounded number of times. Shows only the session's status.
  virtual void FTPConnect();
  // The status line.
  void FTPStatus(const std::string& text) override;

  void setRetryPause(std::chrono::milliseconds pause) { retryPause_ = pause; }

  std::shared_ptr<MyFtp> oFTP;  // none until the first connect

  gui::Control* oCCOKButton;
  gui::Control* oDCFixedText4;
  gui::Control* oDCFixedText5;
  gui::Control* oDCFixedText6;
  gui::Control* oDCFTPServer;
  gui::Control* oDCFTPUser;
  gui::Control* oDCFTPPassword;
  gui::Control* oDCRemoteDir;
  gui::Control* oCCFTPConnect;
  gui::Control* oCCFTPDisconnect;
  gui::Control* oCCSaveSetup;
  gui::Control* oDCLocalDir;
  gui::Control* oDCFixedText8;
  gui::Control* oDCFixedText9;
  gui::Control* oDCFixedText10;
  QProgressBar* oDCFTPBar;
  gui::Control* oDCFTPStatus;
  MyListView* oDCLocalBox;
  MyListView* oDCFileBox;
  gui::Control* oDCFTPProxy;
  gui::Control* oDCFixedText7;
  QCheckBox* oDCUseHTTP;

  static constexpr int kFolderTextLimit = 40;  // of the two folder boxes

 protected:
  // Tries a step up to three times, pausing between attempts.
  bool retried(const std::function<bool()>& attempt) const;

 private:
  void showContextMenu(MyListView& list, const gui::Menu& menu, const QPoint& at);

  gui::Font boldFont_;
  LBMenu lbMenu_;
  FBMenu fbMenu_;
  std::chrono::milliseconds retryPause_{1000};
};

}  // namespace transfer
