#pragma once
// The main window's FTP transfers: list the town archives in the exchange folder "/Vorna/",
// download the chosen ones into the data folder's "Merge\", upload the town archive from
// "DnLoad\", and hand file lists to the merge window.
//
// Each transfer opens its own connection and closes it before it returns. A failed step is
// tried three times with a short pause (transfer_policy.h); then that file is given up, the
// others go on, and the user is told once, at the end, which files failed and why.
//
// Rows are shared arrays (rt::ArrayRef):
//   listing row    {name, size, date, time, attributes[, real]}   (ListFtpFiles)
//   file list row  {name, date, size[, real]}                     (GetFtp, MergeFiles, FileMerge)
// real: where the program cannot show a name as it is ("??????.zip" for "Привет.zip"), or its
// shown name would name another file on the server (a server without UTF8 that lists
// "caf\xC3\xA9.zip", shown "café.zip"), the name as the server and the host hold it, byte for
// byte; the transfers and the merge act on it. Names read as the client window reads them
// (transfer::readServerName).

#include <string>

#include "app/settings.h"
#include "platform/net/ftp.h"
#include "platform/rt/value.h"
#include "transfer/back_up_owner.h"

namespace gui {
class Window;
}

namespace app {

// The real name of a listing row (element 6) or a file list row (element 4); "" where the
// row has none, and its name is the file's.
std::string realName(const rt::Value& row, std::size_t element);
// The real name of a row whose name the program cannot show ("??????.zip"), to mark it by;
// "" where its name shows the real one (also where only the server's bytes differ).
std::string unshownName(const rt::Value& row, std::size_t element);

// What the transfers need of the main window.
class TransferOwner {
 public:
  virtual ~TransferOwner() = default;
  // Opens `MergeWin` with caption "Merge Files" on the list (its `aGetFiles`), then
  // `Scatter` and `Show`.
  virtual void openMergeWin(const rt::ArrayRef& files) = 0;
  // Owner of the message boxes.
  virtual const gui::Window* window() const = 0;
};

class FtpTransfers {
 public:
  // Works on the owner's settings as they stand at each call.
  FtpTransfers(const Settings& settings, TransferOwner& owner)
      : settings_(settings), owner_(owner) {}

  // Listing rows of "/Vorna/*.zip" as the server gives them; empty (after telling the user)
  // when the server cannot be reached or the listing takes too long; empty and nothing told
  // when the connect or the listing is cancelled in its progress window.
  rt::ArrayRef ListFtpFiles();
  // Downloads every archive of the list into "Merge\", then MergeFiles on the list. Rows
  // whose name is not a plain file name, or that would come down into the file of an earlier
  // row, are refused; they and the rows whose download failed are reported once and taken
  // out of the list, so the merge gets only the archives that came down.
  // A download takes the archive as the server holds it when it starts: it must bring
  // exactly the size the server then tells (the row's size, the listing's, only where the
  // server tells none); it ends when it stalls, is not tried again on a refusal the server
  // will give again, and replaces an earlier copy only when whole. A Cancel in its progress
  // window, at any moment (the connect too), leaves the rest "cancelled", no failure told.
  void GetFtp(const rt::ArrayRef& files);
  void MergeFiles(const rt::ArrayRef& files);
  // "Merge Files Only": the merge window on every archive already in "Merge\".
  void FileMerge();
  // Uploads "DnLoad\" + town + ".zip" under a temporary name, then renames it over
  // "/Vorna/" + town + ".zip", so a failure never leaves the server without the archive.
  // Shows nothing: the caller reports the result (done: what the user should know all the
  // same, mostly "").
  rt::Result<std::string> SendFtp();

  void setTimeouts(net::Timeouts timeouts) { timeouts_ = timeouts; }

 private:
  void tell(const std::string& text) const;

  const Settings& settings_;
  TransferOwner& owner_;
  net::Timeouts timeouts_;
};

}  // namespace app
