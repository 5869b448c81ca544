// FtpWin's transfers: "Receive File" and "Send File" move the selected file in blocks of
// 2,500 bytes, stepping the progress bar and processing the window's events after each.

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/gui/text_box.h"
#include "platform/rt/paths.h"
#include "transfer/ftp_client/ftp_win.h"
#include "transfer/ftp_client/local_download.h"

namespace transfer {
namespace {

constexpr long kBlockSize = 2500;

void errorBox(const std::string& text) {
  gui::TextBox(nullptr, "ERROR", text).Show();
}

}  // namespace

void FtpWin::FTPGetFile() {
  if (busy_ || !checkConnected()) return;
  int64_t size = 0;
  const std::string name = CurrentRemoteFile(false, &size);
  if (name.empty()) return;
  if (GetLowLevel(name, size))
    FillLocalBox();
  else
    RaiseFTPError();
}

void FtpWin::FTPPutFile() {
  if (busy_ || !checkConnected()) return;
  int64_t size = 0;
  const std::string name = CurrentLocalFile(false, &size);
  if (name.empty()) return;
  if (PutLowLevel(name, size))
    FillFileBox();
  else
    RaiseFTPError();
}

void FtpWin::startBar(int64_t size) {
  endBar();
  oDCFTPBar->setRange(1, static_cast<int>(size / kBlockSize) + 2);
  oDCFTPBar->setValue(1);
  oDCFTPBar->show();
}

void FtpWin::endBar() {
  oDCFTPBar->setValue(oDCFTPBar->minimum());
}

void FtpWin::stepBar() {
  oDCFTPBar->setValue(oDCFTPBar->value() + 1);
}

bool FtpWin::GetLowLevel(const std::string& name, int64_t size) {
  Busy busy(busy_);
  const std::shared_ptr<MyFtp> session = oFTP;  // lives to the end, whatever the window does
  auto remote = session->OpenFile(name, net::FtpAccess::Read);
  FTPStatus("Receiving file ...");
  std::vector<char> buffer(kBlockSize);
  if (!remote) {
    FTPStatus("Could not receive file " + name);
    return false;
  }
  std::string reason;
  auto local = LocalDownload::Create(LocalDir(), name, reason);
  if (!local) {
    session->CloseFile(*remote);
    session->Error(kInvalidOperation, reason);
    FTPStatus("Could not receive file " + name);
    return false;
  }
  startBar(size);
  bool failed = false;
  for (long count = kBlockSize; count == kBlockSize;) {
    count = remote->Read(buffer.data(), kBlockSize);
    if (count < 0) {
      errorBox(FtpErrorText(static_cast<uint32_t>(remote->Error())));
      failed = true;
      break;
    }
    if (count > 0 && !local->Write(buffer.data(), static_cast<std::size_t>(count))) {
      errorBox(local->Error());
      failed = true;
      break;
    }
    stepBar();
    processPendingEvents();
  }
  if (!local->Finish(!failed) && !failed) {
    errorBox(local->Error());
    failed = true;
  }
  endBar();
  session->CloseFile(*remote);
  FTPStatus(failed ? "Could not receive file " + name : "File received");
  return true;
}

bool FtpWin::PutLowLevel(const std::string& name, int64_t size) {
  Busy busy(busy_);
  const std::shared_ptr<MyFtp> session = oFTP;
  rt::FileHandle local(
      ::open(rt::hostPath(LocalDir() + "\\" + name).c_str(), O_RDONLY | O_CLOEXEC));
  if (!local.valid()) return false;
  FTPStatus("Sending File ...");
  auto remote = session->OpenFile(name, net::FtpAccess::Write);
  if (!remote) {
    session->Error(kInvalidOperation, session->ErrorMsg());
    FTPStatus("File not sent");
    return false;
  }
  startBar(size);
  std::vector<char> buffer(kBlockSize);
  bool failed = false;
  for (long count = kBlockSize; count == kBlockSize;) {
    count = std::max<long>(0, ::read(local.fd(), buffer.data(), kBlockSize));
    if (count > 0 && !remote->Write(buffer.data(), static_cast<std::size_t>(count))) {
      session->Error(remote->Error(), remote->ErrorMsg());
      RaiseFTPError();
      failed = true;
      break;
    }
    stepBar();
    processPendingEvents();
  }
  endBar();
  // The server has the file only once it accepted its end.
  if (!session->CloseFile(*remote) && !failed) {
    RaiseFTPError();
    failed = true;
  }
  FTPStatus(failed ? "File not sent" : "File sent");
  return true;
}

}  // namespace transfer
