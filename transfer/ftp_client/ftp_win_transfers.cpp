// FtpWin's transfers: "Receive File" goes through the download every road takes
// (net::CFtp::GetFile, retried), "Send File" through the upload every road takes
// (UploadReplacing); the progress bar follows the bytes in steps of 2,500, and the window's
// events are processed every few tens of milliseconds, also while waiting for the server and
// between attempts. "Disconnect", "OK", Escape and the close box stop a running transfer; a
// download that brings more or fewer bytes than the server tells fails and keeps the earlier
// file, which is found as every download road finds it (DownloadTarget: a name in other
// letters is the same file). A download takes the size the server tells as the file comes
// (the listing's only where it tells none), and the bar is ranged to it.

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/gui/text_box.h"
#include "platform/net/net_error.h"
#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "transfer/ftp_client/ftp_win.h"
#include "transfer/transfer_policy.h"

namespace transfer {
namespace {

constexpr long kBlockSize = 2500;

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
  const AfterTransfer then = TakeAfterTransfer();
  // Said before a Disconnect or a close that asked for the stop: a working file that stays.
  if (!done) RaiseFTPError();
  if (then != AfterTransfer::Nothing) return afterTransfer(*this, then);
  if (!done) return;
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

void FtpWin::finishBar() {
  while (oDCFTPBar->value() < oDCFTPBar->maximum()) stepBar();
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

net::FtpProgress FtpWin::barProgress(TransferRun& run, const std::string& status) {
  return [this, &run, status, shown = false, stepped = false](int64_t done, int64_t) mutable {
    if (!std::exchange(shown, true)) FTPStatus(status);  // over the session's request texts
    // One step per block of the file that has come or gone; the last one at the end.
    const int reached =
        static_cast<int>(std::min<int64_t>(oDCFTPBar->maximum() - 1, 1 + done / kBlockSize));
    const bool first = !stepped && oDCFTPBar->value() < reached;
    while (oDCFTPBar->value() < reached) stepBar();
    stepped = stepped || first;
    return run.Proceed(first);
  };
}

bool FtpWin::receive(const std::string& name, const net::RemoteName& remoteName,
                     const std::string& hostName, int64_t size) {
  if (refusedName(remoteName.wire(oFTP->Utf8()), hostName, true) ||
      refusedName(hostName, hostName, true)) {  // the local file's name too
    FTPStatus("Could not receive file " + name);
    return false;
  }
  Busy busy(busy_);
  TransferRun run(*this);
  const std::shared_ptr<MyFtp> session = oFTP;  // lives to the end, whatever the window does
  startBar(size);
  const std::string wire = remoteName.wire(session->Utf8());
  const std::filesystem::path local = DownloadTarget(localFolder_, {wire, hostName});
  // The size the server tells as the file comes, else the one the listing gave; the bar
  // follows the size the download takes. A refusal the server will give again is not asked
  // again.
  const int64_t listed = listedSize(RemoteList(), wire);
  int64_t ranged = size;
  const auto attempt = [&] {
    const net::FtpProgress bar = barProgress(run, "Receiving file ...");
    return session->GetFile(
        remoteName, local,
        [&](int64_t done, int64_t total) {
          if (total > 0 && total != ranged) startBar(ranged = total);
          return bar(done, total);
        },
        listed);
  };
  const bool done = Retried(
      attempt, [&] { return run.Stopped() || net::refusedForGood(session->LastError()); },
      [&run](std::chrono::milliseconds pause) { run.Wait(pause); });
  if (done) finishBar();
  endBar();
  if (!done && !run.Stopped()) {
    rt::Error error = session->LastError();
    error.fileName = name;
    gui::TextBox(nullptr, "FTP Error " + std::to_string(session->Error()), FailureText(error))
        .Show();
  }
  FTPStatus(done ? "File received" : "Could not receive file " + name);
  return true;
}

bool FtpWin::send(const std::string& hostName, const net::RemoteName& remoteName, int64_t size) {
  const std::shared_ptr<MyFtp> session = oFTP;
  if (refusedName(remoteName.wire(session->Utf8()), hostName, true)) return false;
  const std::filesystem::path local = localPath(hostName);
  if (!rt::FileHandle(::open(local.c_str(), O_RDONLY | O_CLOEXEC)).valid()) return false;
  Busy busy(busy_);
  TransferRun run(*this);
  FTPStatus("Sending File ...");
  startBar(size);
  const rt::Result<std::string> sent =
      UploadReplacing(RemoteFilesOf(*session), local, session->Path(remoteName),
                      {barProgress(run, "Sending File ..."), [&] { return run.Stopped(); },
                       [&run](std::chrono::milliseconds pause) { run.Wait(pause); }});
  if (sent.ok()) finishBar();
  endBar();
  FTPStatus(sent.ok() ? "File sent" : "File not sent");
  if (sent.ok() && !sent.value().empty()) gui::TextBox(nullptr, "File sent", sent.value()).Show();
  if (sent.ok() || UploadStopped(sent.error())) return true;
  rt::Error why = sent.error();  // for the command's box
  why.subCode = kInvalidOperation;
  why.fileName = rt::utf8ToAnsi(hostName);  // not its working name
  session->Error(std::move(why));
  return false;
}

}  // namespace transfer
