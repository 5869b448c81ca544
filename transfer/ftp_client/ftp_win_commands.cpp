// FtpWin's file and folder commands on the selected row of a list or on a typed name.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gui/text_box.h"
#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "transfer/ftp_client/ftp_win.h"
#include "transfer/ftp_client/new_dir_dialog.h"

namespace transfer {

// The dialog gets the listing so it can check the typed name against it; whatever it holds after
// Show is returned, "" meaning cancelled.
std::string FtpWin::GetDirName(const std::vector<ListingEntry>& listing) {
  NewDirDialog dialog(this, listing);
  dialog.Show();
  return dialog.NewDir();
}

// A name that passes rt::isPlainFileName goes through. Otherwise a remote refusal becomes the
// session's error for the caller's RaiseFTPError, while a local one is shown at once; callers stop
// on true.
bool FtpWin::refusedName(const std::string& real, const std::string& shown, bool remote) {
  if (rt::isPlainFileName(real)) return false;
  const std::string why = "Not a plain file name: " + shown;
  if (remote)
    refuse(why, "onServer", shown);
  else
    gui::TextBox::Unicode(nullptr, "Error", why).Show();
  return true;
}

void FtpWin::refuse(const std::string& text, const char* operation, const std::string& shown) {
  // refusal_ keeps the words in UTF-8 while the session gets them converted to the code page, so
  // the box can show what the session's text may not hold.
  refusal_ = text;
  oFTP->Error(kInvalidOperation, rt::utf8ToAnsi(text), operation, rt::utf8ToAnsi(shown));
}

void FtpWin::DeleteFile() {
  if (busy_) return;
  const ListRow* row = selectedRow(*oDCLocalBox, false);
  if (!row || refusedName(row->realName(), row->hostName(), false)) return;
  // unlink acts on the real name joined to the host folder; the list is refilled only on success,
  // otherwise errno explains the failure.
  if (::unlink(localPath(row->realName()).c_str()) == 0) {
    FillLocalBox();
    return;
  }
  gui::TextBox::Unicode(nullptr, "Error",
                        "Could not delete " + rt::ansiToUtf8(LocalDir()) + "\\" + row->hostName() +
                            ": " + rt::ansiToUtf8(rt::systemErrorText(errno)))
      .Show();
}

void FtpWin::RemoveDir() {
  if (busy_) return;
  const ListRow* row = selectedRow(*oDCLocalBox, true);
  if (!row || refusedName(row->realName(), row->hostName(), false)) return;
  // A failed rmdir leaves the list as it was and shows nothing.
  if (::rmdir(localPath(row->realName()).c_str()) == 0) FillLocalBox();
}

void FtpWin::CreateDir() {
  if (busy_) return;
  const std::string name = GetDirName(aLocalList);
  if (name.empty() || refusedName(name, rt::ansiToUtf8(name), false)) return;
  // The typed name is in the program's code page and becomes UTF-8 before localPath joins it to
  // the host folder.
  if (::mkdir(localPath(rt::ansiToUtf8(name)).c_str(), 0777) == 0) FillLocalBox();
}

void FtpWin::onServer(const std::string& real, const std::string& shown,
                      const net::RemoteName& name, bool (MyFtp::*command)(const net::RemoteName&)) {
  // A cancelled GetDirName gives "", which ends here without any error.
  if (real.empty()) return;
  if (refusedName(real, shown, true)) {
    RaiseFTPError();
    return;
  }
  // Busy keeps the other commands waiting while the server call runs and restores the earlier flag
  // when it goes out of scope.
  Busy busy(busy_);
  if (((*oFTP).*command)(name))
    FillFileBox();
  else
    RaiseFTPError();
}

void FtpWin::FTPDeleteFile() {
  if (busy_ || !checkConnected()) return;
  if (const ListRow* row = selectedRow(*oDCFileBox, false))
    onServer(row->realName(), row->hostName(), net::RemoteName::Wire(row->realName()),
             &MyFtp::DeleteFile);
}

void FtpWin::FTPRemoveDir() {
  if (busy_ || !checkConnected()) return;
  if (const ListRow* row = selectedRow(*oDCFileBox, true))
    onServer(row->realName(), row->hostName(), net::RemoteName::Wire(row->realName()),
             &MyFtp::RemoveDir);
}

void FtpWin::FTPCreateDir() {
  if (busy_ || !checkConnected()) return;
  const std::string name = GetDirName(aRemoteList);
  // A typed name has no server bytes of its own: the same text serves as real name and RemoteName,
  // the UTF-8 copy only for messages.
  onServer(name, rt::ansiToUtf8(name), name, &MyFtp::CreateDir);
}

}  // namespace transfer
