#pragma once
// ZQ_FTPWin: the FTP client dialog as laid out, with its 22 controls, the bold font of five
// of them, the two lists' context menus and "OK". Its own "Connect" is a built-in upload of
// the town archive into "/VornaCo/", from the settings its owner (the main window, a
// SettingsOwner) holds; FtpWin replaces it with the interactive client. Escape and the close
// box end the dialog as "Cancel"; during a transfer they stop it first, as "OK" does.

#include <QCheckBox>
#include <QProgressBar>
#include <chrono>
#include <memory>
#include <string>

#include "platform/gui/app.h"
#include "platform/gui/dialog.h"
#include "platform/gui/font.h"
#include "transfer/ftp_client/context_menus.h"
#include "transfer/ftp_client/my_ftp.h"
#include "transfer/ftp_client/my_list_view.h"
#include "transfer/owner_settings.h"
#include "transfer/transfer_policy.h"

namespace transfer {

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

  // Ends the dialog with 0 (OKButton) or 1 (CancelButton); during a transfer they stop the
  // transfer and end the dialog once it has ended.
  void OKButton();
  void CancelButton();
  // Uploads the owner's town archive into "/VornaCo/" under a temporary name and renames it
  // over the old one (UploadReplacing), the progress bar following it and OK, Escape and the
  // close box stopping it; once it is up, deletes the town archive of the login folder when
  // the server showed that folder to be another one (it did not hold the working file while
  // "/VornaCo/" did). Reads the data folder, town name and server of the owner at each upload.
  // Shows the session's status, and a box when a setting is missing or the upload failed.
  virtual void FTPConnect();

  // What to do once the running transfer has stopped.
  enum class AfterTransfer { Nothing, Disconnect, EndDialog };
  // Asks the running transfer to stop (it ends within a fraction of a second, leaving no
  // part of itself) and notes what follows it; false when no transfer runs.
  bool StopTransfer(AfterTransfer then);
  // The status line.
  void FTPStatus(const std::string& text) override;
  void EndWindow() override;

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
  // Marks a transfer running while it lives; the window's transfers call Proceed() between
  // blocks and while they wait for the server.
  class TransferRun {
   public:
    explicit TransferRun(ZQ_FTPWin& win);
    ~TransferRun();
    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;
    // Asked to stop, or the program ending.
    bool Stopped() const { return win_.stopTransfer_ || gui::programEnding(); }
    // Lets the window process its pending events, when `now` or when it last did so a while
    // ago (a fast transfer then moves many blocks in between, and the window still answers
    // at once to the eye); false once the transfer has been asked to stop.
    bool Proceed(bool now = false);
    // Spends a pause between two attempts, the window answering; ends early once stopped.
    void Wait(std::chrono::milliseconds pause);

   private:
    ZQ_FTPWin& win_;
    std::chrono::steady_clock::time_point lastEvents_{};
  };
  // What was asked while the last transfer ran; asking again starts from Nothing.
  AfterTransfer TakeAfterTransfer();
  // An upload of `size` bytes followed by the progress bar, stopped by the window.
  UploadHooks uploadHooks(TransferRun& run, int64_t size);

 private:
  class CloseGuard;
  void showContextMenu(MyListView& list, const gui::Menu& menu, const QPoint& at);

  gui::Font boldFont_;
  LBMenu lbMenu_;
  FBMenu fbMenu_;
  bool ending_ = false;  // the window closes itself
  bool transferRunning_ = false;
  bool stopTransfer_ = false;
  AfterTransfer afterTransfer_ = AfterTransfer::Nothing;
};

}  // namespace transfer
