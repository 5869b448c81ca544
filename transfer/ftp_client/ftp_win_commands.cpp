// FtpWin's file and folder commands on the selected row of a list or on a typed name.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gui/text_box.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "transfer/ftp_client/ftp_win.h"
#include "transfer/ftp_client/new_dir_dialog.h"

namespace transfer {

std::string FtpWin::GetDirName(const std::vector<ListingEntry>& listing) {
  NewDirDialog dialog(this, listing);
  dialog.Show();
  return dialog.NewDir();
}

void FtpWin::DeleteFile() {
  if (busy_) return;
  const std::string name = CurrentLocalFile();
  if (name.empty()) return;
  const std::string path = LocalDir() + "\\" + name;
  if (rt::FErase(path)) {
    FillLocalBox();
    return;
  }
  gui::TextBox(nullptr, "Error", "Could not delete " + path + ": " + std::strerror(errno)).Show();
}

void FtpWin::RemoveDir() {
  if (busy_) return;
  const std::string row = CurrentLocalFile(true);
  if (row.empty()) return;
  if (::rmdir(rt::hostPath(LocalDir() + "\\" + unbracket(row)).c_str()) == 0) FillLocalBox();
}

void FtpWin::CreateDir() {
  if (busy_) return;
  const std::string name = GetDirName(aLocalList);
  if (name.empty()) return;
  if (rt::DirMake(LocalDir() + "\\" + name) == 0) FillLocalBox();
}

void FtpWin::onServer(const std::string& name, bool (MyFtp::*command)(const std::string&)) {
  if (name.empty()) return;
  if (!rt::isPlainFileName(name)) {
    oFTP->Error(kInvalidOperation, "Not a plain file name: " + name, "onServer", name);
    RaiseFTPError();
    return;
  }
  Busy busy(busy_);
  if (((*oFTP).*command)(name))
    FillFileBox();
  else
    RaiseFTPError();
}

void FtpWin::FTPDeleteFile() {
  if (busy_ || !checkConnected()) return;
  onServer(CurrentRemoteFile(), &MyFtp::DeleteFile);
}

void FtpWin::FTPRemoveDir() {
  if (busy_ || !checkConnected()) return;
  onServer(unbracket(CurrentRemoteFile(true)), &MyFtp::RemoveDir);
}

void FtpWin::FTPCreateDir() {
  if (busy_ || !checkConnected()) return;
  onServer(GetDirName(aRemoteList), &MyFtp::CreateDir);
}

}  // namespace transfer
