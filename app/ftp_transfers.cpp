#include "app/ftp_transfers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/gui/app.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/gui/window.h"
#include "platform/net/ftp.h"
#include "platform/net/net_error.h"
#include "platform/net/server_address.h"
#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "tables/data_folder.h"
#include "transfer/ftp_client/list_rows.h"
#include "transfer/town_name.h"
#include "transfer/transfer_policy.h"

namespace app {
namespace {

namespace fs = std::filesystem;

const std::string kExchange = "/Vorna/";
const std::string kCaption = "FTP Transfer";

// The server setting may carry a port ("host:2121"); without one the FTP port 21 is used.
bool connect(net::CFtp& ftp, const Settings& settings, const net::FtpProgress& progress = {}) {
  const auto address = net::ParseServerAddress(settings.ServerIP);
  if (!address) return false;
  return ftp.ConnectRemote(address->host, settings.UserName, settings.PassWord, address->port,
                           progress);
}

std::string shown(std::string name);

std::string connectionFailure(const net::CFtp& ftp, const Settings& settings) {
  if (const auto refused = AccountRefusal(settings)) return *refused;
  if (!net::ParseServerAddress(settings.ServerIP))
    return "The FTP server address " + shown(settings.ServerIP) + " is not valid: see File Setup.";
  return "Could not connect to the FTP server " + settings.ServerIP + ": " + ftp.ErrorMsg();
}

// Why the town archive was not sent, for the user.
rt::Error sendFailure(std::string text) {
  return rt::makeError(rt::EG_WRITE, net::kFtpSubSystem, "SendFtp", std::move(text));
}

// Element 1 of a file list row.
std::string fileName(const rt::Value& row) {
  if (!row.isArray() || row.array()->empty() || !row.array()->front().isString()) return {};
  return row.array()->front().string();
}

// Element 3 of a file list row: the size the listing gave, or 0.
int64_t fileSize(const rt::Value& row) {
  if (!row.isArray() || row.array()->size() < 3 || !row.array()->at(2).isNumeric()) return 0;
  return static_cast<int64_t>(row.array()->at(2).number());
}

// Element 3 of a file list row becomes the size of the file that came down (the server's size
// as the download started, which may not be the listing's).
void setFileSize(const rt::Value& row, const fs::path& local) {
  std::error_code ec;
  const auto size = fs::file_size(local, ec);
  if (!ec && row.isArray() && row.array()->size() >= 3)
    row.array()->at(2) = rt::Value(static_cast<int64_t>(size));
}

// The progress of a listing or of the downloads, with a Cancel button. Shown once the work
// has taken half a second, and then kept up to the end, through every attempt and the pauses
// between them; window events are processed while it goes on, so the button answers, and
// the window keeps every other one from taking commands meanwhile. Closed when it goes out
// of scope, so nothing brings it back over a later message.
class TransferProgress {
 public:
  explicit TransferProgress(const gui::Window* owner)
      : dialog_("", "Cancel", 0, kSteps, owner ? owner->widget() : nullptr) {
    dialog_.setWindowTitle(QString::fromStdString(kCaption));
    dialog_.setWindowModality(Qt::ApplicationModal);  // no other command while a file moves
    dialog_.setMinimumDuration(static_cast<int>(kShowAfter.count()));
    dialog_.setAutoReset(false);
    dialog_.reset();
    sinceStart_.start();
  }
  ~TransferProgress() {
    dialog_.reset();  // stops the timer that would show it
    dialog_.close();
  }
  TransferProgress(const TransferProgress&) = delete;
  TransferProgress& operator=(const TransferProgress&) = delete;

  // A step of the given size in bytes; 0 for one whose size is not known.
  void start(const std::string& label, int64_t size) {
    label_ = label;
    size_ = size;
    dialog_.setLabelText(gui::toQString(label));
    dialog_.setMaximum(size > 0 ? kSteps : 0);
    dialog_.setValue(0);
  }
  // A step of a size first told, and now told anew (a download once the server said how
  // large the file is as it sends it): the label names the size the step takes.
  void resize(int64_t size) {
    if (size <= 0 || size == size_) return;
    const std::string told = " (" + std::to_string(size_) + " bytes)";
    if (const auto at = label_.rfind(told);
        at != std::string::npos && at + told.size() == label_.size())
      label_ = label_.substr(0, at) + " (" + std::to_string(size) + " bytes)";
    start(label_, size);
  }
  // False once the user has cancelled.
  bool report(int64_t done) {
    const int64_t step = size_ > 0 ? std::min<int64_t>(done * kSteps / size_, kSteps) : 0;
    dialog_.setValue(static_cast<int>(step));
    showWhenDue();
    QCoreApplication::processEvents(events());
    return !cancelled();
  }
  // The pause before the next attempt: the window goes on as during a transfer, and Cancel
  // ends the pause.
  void wait(std::chrono::milliseconds pause) {
    const QDeadlineTimer end(pause);
    QTimer wake;  // the wait for events below returns at least this often
    wake.start(kWakeEvery);
    while (!end.hasExpired() && !cancelled()) {
      showWhenDue();
      QCoreApplication::processEvents(events() | QEventLoop::WaitForMoreEvents);
    }
  }
  // Cancel, or the program ending (its main window closed).
  bool cancelled() const { return dialog_.wasCanceled() || gui::programEnding(); }

 private:
  static constexpr int kSteps = 1000;
  static constexpr std::chrono::milliseconds kShowAfter{500};
  static constexpr std::chrono::milliseconds kWakeEvery{20};

  // The dialog's own timer starts anew when the progress goes back to 0, as each new attempt
  // does: the time counts from the start of the work.
  void showWhenDue() {
    if (!dialog_.isVisible() && sinceStart_.elapsed() >= kShowAfter.count()) dialog_.show();
  }
  // Until the dialog shows, no input reaches any window.
  QEventLoop::ProcessEventsFlags events() const {
    return dialog_.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
  }

  QProgressDialog dialog_;
  QElapsedTimer sinceStart_;
  std::string label_;
  int64_t size_ = 0;
};

// A name as it can be shown in a message: control characters become "?".
std::string shown(std::string name) {
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return "\"" + name + "\"";
}

// An archive GetFtp downloads: where from and to, and its name as the program shows it.
struct Chosen {
  transfer::DownloadName name;
  std::string shown;
};

}  // namespace

std::string realName(const rt::Value& row, std::size_t element) {
  if (!row.isArray() || row.array()->size() < element) return {};
  const rt::Value& real = row.array()->at(element - 1);
  return real.isString() ? real.string() : std::string();
}

std::string unshownName(const rt::Value& row, std::size_t element) {
  std::string real = realName(row, element);
  if (real.empty() || !row.array()->front().isString()) return real;
  return rt::ansiToUtf8(row.array()->front().string()) == real ? std::string() : real;
}

rt::ArrayRef FtpTransfers::ListFtpFiles() {
  auto rows = rt::makeArray();
  net::CFtp ftp;
  ftp.SetTimeouts(timeouts_);
  bool connected = false;
  std::vector<net::FtpEntry> entries;
  {
    TransferProgress progress(owner_.window());
    const auto report = [&](int64_t done, int64_t) { return progress.report(done); };
    progress.start("Connecting to the FTP server " + settings_.ServerIP + " ...", 0);
    connected = connect(ftp, settings_, report);
    if (connected) {
      progress.start("Listing the archives on the FTP server " + settings_.ServerIP + " ...", 0);
      entries = ftp.Directory(kExchange + "*.zip", report);
    }
  }
  if (!connected) {
    if (!ftp.Stopped()) tell(connectionFailure(ftp, settings_));  // a Cancel needs no word
    return rows;
  }
  for (const auto& e : entries) {
    // Shown as the client window shows it; the server's bytes kept where the shown name,
    // sent back, would name another file.
    const transfer::ServerName name = transfer::readServerName(e.wire, ftp.Utf8());
    auto row = rt::makeArray({name.shown, e.size, e.date, e.time, e.attributes});
    if (name.how == transfer::NameShown::Unshowable ||
        net::toWire(name.shown, ftp.Utf8()) != e.wire)
      row->push_back(e.wire);
    rows->push_back(row);
  }
  if (ftp.Error() != 0 && !ftp.Stopped())  // cancelled: the dialog starts empty
    tell("The archives on the FTP server could not be listed: " + ftp.ErrorMsg());
  else if (ftp.SkippedLines() == 1)
    tell("1 line of the server's folder listing could not be read; its file is not shown.");
  else if (ftp.SkippedLines() > 1)
    tell(std::to_string(ftp.SkippedLines()) +
         " lines of the server's folder listing could not be read; their files are not shown.");
  ftp.CloseRemote();
  return rows;
}

void FtpTransfers::GetFtp(const rt::ArrayRef& files) {
  const std::string merge = tables::MergeFolder(settings_.TaxDbfPath);
  rt::DirMake(merge);
  rt::DirMake(tables::MergeWorkFolder(settings_.TaxDbfPath));

  net::CFtp ftp;
  ftp.SetTimeouts(timeouts_);
  std::string noConnection;
  std::string failures;
  rt::Array none;
  auto& rows = files ? *files : none;
  std::vector<Chosen> chosen;
  {
    TransferProgress progress(owner_.window());
    const auto report = [&](int64_t done, int64_t) { return progress.report(done); };
    progress.start("Connecting to the FTP server " + settings_.ServerIP + " ...", 0);
    const bool connected = connect(ftp, settings_, report);
    // A Cancel, at any moment, is told as one: the archives it left are "cancelled".
    const auto cancelled = [&] { return progress.cancelled() || ftp.Stopped(); };
    if (!connected && !cancelled()) noConnection = connectionFailure(ftp, settings_) + "\n\n";
    for (auto row = rows.begin(); row != rows.end();) {
      const std::string name = fileName(*row);
      const std::string real = realName(*row, 4);
      if (!rt::isPlainFileName(name)) {  // a name from the server must not reach outside "Merge\"
        const bool blank = name.find_first_not_of(' ') == std::string::npos;
        failures += "\n" + (blank ? "(a row without a file name)"
                                  : shown(name) + ": not a plain file name, refused");
        row = rows.erase(row);
        continue;
      }
      // A second archive for the file an earlier one comes down into is left out, merge too.
      const transfer::DownloadName target{real.empty() ? name : real,
                                          real.empty() ? rt::ansiToUtf8(name) : real};
      const auto earlier = std::ranges::find_if(
          chosen, [&](const Chosen& c) { return transfer::ShareOneLocalFile(c.name, target); });
      if (earlier != chosen.end()) {
        failures += "\n" + shown(name) + ": it would come down into the same file as " +
                    shown(earlier->shown) +
                    "; rename one of the two on the server to download both";
        row = rows.erase(row);
        continue;
      }
      chosen.push_back({target, name});
      const int64_t listedSize = std::max<int64_t>(0, fileSize(*row));
      std::string why;  // the download failed
      fs::path local;   // where it came down
      if (cancelled()) {
        why = "cancelled";
      } else if (!connected) {
        why = "no connection";
      } else {
        // The earlier copy stays until the new one has arrived whole. The size shown is the
        // listing's until the server tells the one the download takes.
        progress.start("Downloading " + name + " (" + std::to_string(listedSize) + " bytes)",
                       listedSize);
        const auto downloadReport = [&](int64_t done, int64_t total) {
          progress.resize(total);
          return progress.report(done);
        };
        local = transfer::DownloadTarget(rt::hostPath(merge), target);
        const net::RemoteName remote = real.empty() ? net::RemoteName(kExchange + name)
                                                    : net::RemoteName::Wire(kExchange + real);
        // A refusal the server will give again is not asked again.
        if (!transfer::Retried(
                [&] { return ftp.GetFile(remote, local, downloadReport, listedSize); },
                [&] { return cancelled() || net::refusedForGood(ftp.LastError()); },
                [&](std::chrono::milliseconds pause) { progress.wait(pause); }))
          why = cancelled() ? "cancelled" : ftp.ErrorMsg();
      }
      if (why.empty()) {
        setFileSize(*row, local);  // the size that came down, for the merge window
        ++row;
        continue;
      }
      failures += "\n" + shown(name) + ": " + why;
      row = rows.erase(row);  // only what came down goes to the merge
    }
  }
  ftp.CloseRemote();
  if (gui::programEnding()) return;  // the main window closed: nothing more to tell or merge
  if (!failures.empty()) tell(noConnection + "These archives were not downloaded:" + failures);
  MergeFiles(files);
}

void FtpTransfers::MergeFiles(const rt::ArrayRef& files) {
  owner_.openMergeWin(files);
}

void FtpTransfers::FileMerge() {
  auto files = rt::makeArray();
  for (const auto& e : rt::Directory(tables::MergeFolder(settings_.TaxDbfPath) + "*.zip")) {
    auto row = rt::makeArray({e.name, e.date, e.size});
    if (!rt::pageHolds(e.hostName)) row->push_back(e.hostName);
    files->push_back(row);
  }
  MergeFiles(files);
}

rt::Result<std::string> FtpTransfers::SendFtp() {
  if (const auto town = transfer::checkTownName(settings_.TownName); !town.ok())
    return sendFailure(town.error().description + " Change it under File Setup.");
  const std::string archive = settings_.TownName + ".zip";
  const std::string localName = tables::DownloadFolder(settings_.TaxDbfPath) + archive;
  const fs::path local = rt::hostPath(localName);
  std::error_code ec;
  if (!fs::is_regular_file(local, ec))
    return sendFailure("The archive " + localName + " is missing.");

  net::CFtp ftp;
  ftp.SetTimeouts(timeouts_);
  if (!connect(ftp, settings_)) return sendFailure(connectionFailure(ftp, settings_));
  rt::Result<std::string> result =
      transfer::UploadReplacing(transfer::RemoteFilesOf(ftp), local, kExchange + archive);
  ftp.CloseRemote();
  return result;
}

void FtpTransfers::tell(const std::string& text) const {
  gui::TextBox(owner_.window(), kCaption, text, gui::BoxIconExclamation).Show();
}

}  // namespace app
