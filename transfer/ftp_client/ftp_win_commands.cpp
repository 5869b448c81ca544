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

std::string FtpWin::GetDirName(const std::vector<ListingEntry>& listing) {
  NewDirDialog dialog(this, listing);
  dialog.Show();
  return dialog.NewDir();
}

void FtpWin::DeleteFile() {
  if (busy_) return;
  const ListRow* row = selectedRow(*oDCLocalBox, false);
  if (!row) return;
  if (::unlink(localPath(row->realName()).c_str()) == 0) {
    FillLocalBox();
    return;
  }
  gui::TextBox(
      nullptr, "Error",
      "Could not delete " + LocalDir() + "\\" + row->name + ": " + rt::systemErrorText(errno))
      .Show();
}

void FtpWin::RemoveDir() {
  if (busy_) return;
  const ListRow* row = selectedRow(*oDCLocalBox, true);
  if (row && ::rmdir(localPath(row->realName()).c_str()) == 0) FillLocalBox();
}

void FtpWin::CreateDir() {
  if (busy_) return;
  const std::string name = GetDirName(aLocalList);
  if (name.empty()) return;
  if (::mkdir(localPath(rt::ansiToUtf8(name)).c_str(), 0777) == 0) FillLocalBox();
}

void FtpWin::onServer(const std::string& real, const net::RemoteName& name,
                      bool (MyFtp::*command)(const net::RemoteName&)) {
  if (real.empty()) return;
  if (!rt::isPlainFileName(real)) {
    const std::string shown = name.shown(oFTP->Utf8());
    oFTP->Error(kInvalidOperation, "Not a plain file name: " + shown, "onServer", shown);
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
  if (const ListRow* row = selectedRow(*oDCFileBox, false))
    onServer(row->realName(), net::RemoteName::Wire(row->realName()), &MyFtp::DeleteFile);
}

void FtpWin::FTPRemoveDir() {
  if (busy_ || !checkConnected()) return;
  if (const ListRow* row = selectedRow(*oDCFileBox, true))
    onServer(row->realName(), net::RemoteName::Wire(row->realName()), &MyFtp::RemoveDir);
}

void FtpWin::FTPCreateDir() {
  if (busy_ || !checkConnected()) return;
  const std::string name = GetDirName(aRemoteList);
  onServer(name, name, &MyFtp::CreateDir);
}

}  // namespace transfer
