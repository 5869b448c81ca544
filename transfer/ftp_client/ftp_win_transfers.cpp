// FtpWin's transfers: "Receive File" and "Send File" move the selected file in blocks of
// 2,500 bytes, stepping the progress bar after each, and processing the window's events after
// the first and then every few tens of milliseconds, also while waiting for the server.
// "Disconnect", "OK", Escape and the close box stop a running transfer; a download that
// brings more or fewer bytes than the listing gave fails and keeps the earlier file.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/gui/text_box.h"
#include "platform/net/net_error.h"
#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"
#include "transfer/ftp_client/ftp_win.h"
#include "transfer/ftp_client/local_download.h"
#include "transfer/transfer_policy.h"

namespace transfer {
namespace {

constexpr long kBlockSize = 2500;
const std::string kCancelled = "Transfer cancelled";

void errorBox(const std::string& text) {
  gui::TextBox(nullptr, "ERROR", text).Show();
}

// The size the listing gives for exactly this real name; -1 when it has no such file.
int64_t listedSize(const std::vector<ListingEntry>& listing, const std::string& real) {
  for (const auto& entry : listing)
    if (entry.realName() == real && entry.attributes.find('D') == std::string::npos)
      return entry.size;
  return -1;
}

// Whether another file of the listing would be received into the same local file.
bool sharesLocalName(const std::vector<ListingEntry>& listing, const ListRow& row) {
  const DownloadName received{row.realName(), row.hostName()};
  for (const auto& entry : listing)
    if (ShareOneLocalFile({entry.realName(), entry.hostName()}, received)) return true;
  return false;
}

}  // namespace

// Does what was asked while the transfer ran: "Disconnect" or "OK".
static void afterTransfer(FtpWin& win, ZQ_FTPWin::AfterTransfer then) {
  if (then == ZQ_FTPWin::AfterTransfer::Disconnect) win.FTPDisconnect();
  if (then == ZQ_FTPWin::AfterTransfer::EndDialog) win.OKButton();
}

void FtpWin::FTPGetFile() {
  if (busy_ || !checkConnected()) return;
  const ListRow* selected = selectedRow(*oDCFileBox, false);
  if (!selected) return;
  const ListRow row = *selected;  // the lists may be refilled meanwhile
  if (sharesLocalName(RemoteList(), row)) {
    refuse("Two files on the server show as " + row.hostName() +
               ": each would be received into the same file here. Rename one on the server, "
               "then receive it.",
           "FTPGetFile", row.hostName());
    FTPStatus("Could not receive file " + row.name);
    RaiseFTPError();
    return;
  }
  const bool done = receive(row.name, net::RemoteName::Wire(row.realName()), row.hostName(),
                            row.size.value_or(0));
  if (const AfterTransfer then = TakeAfterTransfer(); then != AfterTransfer::Nothing)
    return afterTransfer(*this, then);
  if (done)
    FillLocalBox();
  else
    RaiseFTPError();
}

void FtpWin::FTPPutFile() {
  if (busy_ || !checkConnected()) return;
  const ListRow* selected = selectedRow(*oDCLocalBox, false);
  if (!selected) return;
  const ListRow row = *selected;
  const std::optional<std::string> remote = net::hostToWire(row.realName(), oFTP->Utf8());
  if (!remote) {
    refuse("The server does not take UTF-8 names, and code page 1252 cannot hold the name of " +
               row.hostName() + ": rename the file to send it.",
           "FTPPutFile", row.hostName());
    RaiseFTPError();
    return;
  }
  const bool done = send(row.realName(), net::RemoteName::Wire(*remote), row.size.value_or(0));
  if (const AfterTransfer then = TakeAfterTransfer(); then != AfterTransfer::Nothing)
    return afterTransfer(*this, then);
  if (!done) {
    RaiseFTPError();
    return;
  }
  // The refresh's own requests show their status; the transfer's outcome is the last word.
  const std::string outcome = oDCFTPStatus->TextValue();
  FillFileBox();
  FTPStatus(outcome);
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
  return receive(name, name, rt::ansiToUtf8(name), size);
}

bool FtpWin::PutLowLevel(const std::string& name, int64_t size) {
  return send(rt::ansiToUtf8(name), name, size);
}

bool FtpWin::receive(const std::string& name, const net::RemoteName& remoteName,
                     const std::string& hostName, int64_t size) {
  if (refusedName(remoteName.wire(oFTP->Utf8()), hostName, true)) {
    FTPStatus("Could not receive file " + name);
    return false;
  }
  Busy busy(busy_);
  TransferRun run(*this);
  const std::shared_ptr<MyFtp> session = oFTP;  // lives to the end, whatever the window does
  const auto waiting = [&] { return run.Proceed(); };
  auto remote = session->OpenFile(remoteName, net::FtpAccess::Read, waiting);
  FTPStatus("Receiving file ...");
  std::vector<char> buffer(kBlockSize);
  if (!remote) {
    FTPStatus("Could not receive file " + name);
    return false;
  }
  auto made = CreateLocalDownload(localFolder_, hostName);
  if (!made.ok()) {
    session->CloseFile(*remote);
    session->Error(kInvalidOperation, made.error().description, "GetLowLevel", name);
    FTPStatus("Could not receive file " + name);
    return false;
  }
  const std::unique_ptr<net::PartFile> local = std::move(made).value();
  startBar(size);
  // The size the listing gave, else the one the server told.
  int64_t expected = listedSize(RemoteList(), remoteName.wire(session->Utf8()));
  if (expected < 0) expected = remote->Size();
  std::string failure;  // why the download failed, for the box
  for (long count = kBlockSize, blocks = 1; count == kBlockSize; ++blocks) {
    count = remote->Read(buffer.data(), kBlockSize);
    if (count < 0) {  // the server's reply where it gave one
      const rt::Error& error = remote->LastError();
      if (net::connectionClosed(error.subCode))  // what came, read or not
        failure = net::droppedDownload(
            name, local->Written() + static_cast<int64_t>(remote->Held()), expected);
      else if (error.subCode == CURLE_FILESIZE_EXCEEDED)  // past the size the server told
        failure = net::longDownload(name, remote->Size());
      else
        failure = error.description.empty() ? FtpErrorText(static_cast<uint32_t>(error.subCode))
                                            : FailureText(error);
      break;
    }
    if (count > 0 && !local->Write(buffer.data(), static_cast<std::size_t>(count))) {
      failure = local->Error();
      break;
    }
    if (expected >= 0 && local->Written() > expected) {  // a file that does not end
      failure = net::longDownload(name, expected);
      break;
    }
    stepBar();
    if (!run.Proceed(blocks == 1)) failure = kCancelled;
    if (!failure.empty()) break;
  }
  if (failure.empty() && expected >= 0 && local->Written() != expected)
    failure = net::shortDownload(name, local->Written(), expected);
  if (!local->Finish(failure.empty()) && failure.empty()) failure = local->Error();
  if (!failure.empty() && failure != kCancelled) errorBox(failure);
  endBar();
  session->CloseFile(*remote);
  FTPStatus(failure.empty() ? "File received" : "Could not receive file " + name);
  return true;
}

bool FtpWin::send(const std::string& hostName, const net::RemoteName& remoteName, int64_t size) {
  const std::shared_ptr<MyFtp> session = oFTP;
  const std::string target = remoteName.wire(session->Utf8());
  if (refusedName(target, hostName, true)) return false;
  Busy busy(busy_);
  TransferRun run(*this);
  rt::FileHandle local(::open(localPath(hostName).c_str(), O_RDONLY | O_CLOEXEC));
  if (!local.valid()) return false;
  // The file goes up under a name of its own, as the server has it now (not as the list
  // showed it), which takes the file's name once whole.
  const rt::Result<std::string> working = UnusedUploadName(RemoteFilesOf(*session), target);
  if (!working.ok()) {
    refuse("Could not send " + hostName + ": " + rt::ansiToUtf8(working.error().description),
           "FTPPutFile", hostName);
    FTPStatus("File not sent");
    return false;
  }
  FTPStatus("Sending File ...");
  const net::RemoteName temporary = net::RemoteName::Wire(working.value());
  auto remote = session->OpenFile(temporary, net::FtpAccess::Write, [&] { return run.Proceed(); });
  if (!remote) {
    rt::Error refused = session->LastError();  // the upload cannot go on
    refused.subCode = kInvalidOperation;
    refused.fileName = rt::utf8ToAnsi(hostName);  // not its working name
    session->Error(std::move(refused));
    FTPStatus("File not sent");
    return false;
  }
  startBar(size);
  std::vector<char> buffer(kBlockSize);
  bool failed = false;
  for (long count = kBlockSize, blocks = 1; count == kBlockSize; ++blocks) {
    count = std::max<long>(0, ::read(local.fd(), buffer.data(), kBlockSize));
    if (count > 0 && !remote->Write(buffer.data(), static_cast<std::size_t>(count))) {
      failed = true;
      break;
    }
    stepBar();
    if (!run.Proceed(blocks == 1)) {
      failed = true;
      break;
    }
  }
  endBar();
  // The server has the file only once it accepted its end; what reached it of a stopped or
  // failed upload goes, and the file of that name stays as it was.
  const auto dropTemporary = [&] {
    const rt::Error why = session->LastError();
    session->DeleteFile(temporary);
    session->Error(why);
  };
  if (run.Stopped()) {
    remote.reset();
    session->DeleteFile(temporary);
  } else if (!session->CloseFile(*remote) || failed) {
    rt::Error why = remote->LastError();
    why.fileName = rt::utf8ToAnsi(hostName);
    session->Error(std::move(why));
    dropTemporary();
    RaiseFTPError();
    failed = true;
  } else if (!session->RenameFile(temporary, remoteName)) {
    rt::Error error = session->LastError();
    error.description = "The sent file could not take the name " +
                        remoteName.shown(session->Utf8()) + " on the server: " + error.description;
    session->Error(std::move(error));
    dropTemporary();
    RaiseFTPError();
    failed = true;
  }
  FTPStatus(failed ? "File not sent" : "File sent");
  return true;
}

}  // namespace transfer
