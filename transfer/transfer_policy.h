#pragma once
// The rules every FTP transfer of the program follows, the main window's transfers and the
// FTP client windows alike:
// - a failed step is tried three times in all, with a pause between the attempts (one
//   setting for every transfer);
// - the town archive goes up under a temporary name and only then over the archive on the
//   server: a failed upload leaves the old archive where it was;
// - a protected password that cannot be opened is never taken as the password
//   (stored_password.h tells the user).

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ftp.h"
#include "platform/net/ftp_curl.h"
#include "platform/rt/error.h"
#include "platform/rt/result.h"
#include "transfer/back_up_owner.h"

namespace transfer {

inline constexpr int kTransferAttempts = 3;

// Sets the pause for every transfer; returns the one before.
std::chrono::milliseconds SetRetryPause(std::chrono::milliseconds pause);

// How the pause between two attempts is spent; without one the thread sleeps through it.
using RetryWait = std::function<void(std::chrono::milliseconds pause)>;

// Runs attempt until it succeeds, kTransferAttempts times at most, pausing the pause of
// SetRetryPause (1.5 seconds unless set) between the attempts through `wait`; no more attempts once
// `stop` says so, also when it says so during a pause.
bool Retried(const std::function<bool()>& attempt, const std::function<bool()>& stop = {},
             const RetryWait& wait = {});

// What an upload under a working name needs of an FTP session. Remote names are in the
// server's bytes, absolute or in the session's current folder.
struct RemoteFiles {
  bool utf8 = false;    // the session speaks UTF-8
  std::string account;  // whose files: "user@host:port"
  // Whether the server holds a file of this name now: there, not there, or unknown (SIZE, and
  // MDTM and the listing only where it refuses that).
  std::function<net::Presence(const std::string& remote)> holds;
  // Stores the file and checks the size the server then holds; progress may stop it.
  std::function<bool(const std::filesystem::path& local, const std::string& remote,
                     const net::FtpProgress& progress)>
      put;
  std::function<bool()> putMadeFile;  // the last put made its remote file, whole or not
  std::function<bool(const std::string& from, const std::string& to)> rename;
  std::function<bool(const std::string& remote)> remove;
  std::function<const rt::Error&()> lastError;  // the session's last failure
};

template <class Session>
RemoteFiles RemoteFilesOf(Session& session) {
  using net::RemoteName;
  return {session.Utf8(),
          session.Account(),
          [&session](const std::string& remote) { return session.Holds(RemoteName::Wire(remote)); },
          [&session](const std::filesystem::path& local, const std::string& remote,
                     const net::FtpProgress& progress) {
            return session.PutFile(local, RemoteName::Wire(remote), progress);
          },
          [&session] { return session.PutMadeFile(); },
          [&session](const std::string& from, const std::string& to) {
            return session.RenameFile(RemoteName::Wire(from), RemoteName::Wire(to));
          },
          [&session](const std::string& remote) {
            return session.DeleteFile(RemoteName::Wire(remote));
          },
          [&session]() -> const rt::Error& { return session.LastError(); }};
}

// How many working names one attempt at an upload asks about.
inline constexpr int kWorkingNames = 5;

// The working names (folder and name, the server's bytes) an upload of `target` may use before
// it goes over it: target + ".tmp", target + ".1.tmp", ..., kWorkingNames of them.
std::vector<std::string> WorkingNames(const std::string& target);

// The first of `own` (working files of the upload's own, which it may store over), else the
// first working name of `target` that the server, asked of that very name now, says it does
// not hold (a name it gives no answer for is taken). Why not, in words, when every name is taken:
// the names, and what to do.
rt::Result<std::string> UnusedUploadName(const RemoteFiles& session, const std::string& target,
                                         const std::vector<std::string>& own = {});

// How a window follows an upload: the bytes sent (false stops it), whether it was asked to
// stop, how the pause between two attempts is spent, and the working file the server holds
// whole, before it is renamed.
struct UploadHooks {
  net::FtpProgress progress{};
  std::function<bool()> stop{};
  RetryWait wait{};
  std::function<void(const std::string& working)> whole{};
};

// The one upload of every road: local goes up under a working name, and once the server holds
// it whole, over target, by the first plan the server allows: the rename over target; the old
// file's delete (once the server has said it holds it), then the rename; the store over
// target's own name from local, its size checked. A refusal for good (5xx) moves on to the
// next plan; a passing one is tried kTransferAttempts times. Each attempt at the store chooses
// the working name anew (UnusedUploadName) and stores it, the size the server then holds
// checked; a failed attempt's own file is removed; a store the server refused once it had taken
// data (its disk, its quota) is not tried again. Every check that decides a box or a next step (a
// step whose reply was lost, a 421) is asked again while the server gives no answer, and a step
// the server shows done counts as done.
//
// The working files are noted beside local (UploadNote) before each store and dropped from the
// note once gone: the next upload removes what a kill left, first. A working file the server
// will not delete stays noted, and the next upload stores over it.
//
// Done: what the user should know all the same ("" mostly: a working file the server would not
// delete). Not done: why, naming the action and the archive in words, what the server holds
// where its old file may be gone, and never a working name the server does not hold. A stopped
// upload leaves no file of its own while the old file is there.
rt::Result<std::string> UploadReplacing(const RemoteFiles& session,
                                        const std::filesystem::path& local,
                                        const net::RemoteName& target,
                                        const UploadHooks& hooks = {});

// Whether an upload's error is its stop (no box: the user asked for it).
bool UploadStopped(const rt::Error& error);
// The error of an upload stopped before it began (while it connected).
rt::Error StoppedUpload();

// A file on the server as a download sees it: its name there (the server's bytes) and the
// name of the local file it comes down into (the host's, UTF-8).
struct DownloadName {
  std::string server;
  std::string local;
};

// Whether two different files on the server come down into one local file: local files are
// found without regard to letter case (rt::hostPath; a shared folder may fold every alphabet's
// letters, so they are folded as net::namesFoldAlike does), and a server that does not say how
// it writes names may give two names that read alike ("caf\xC3\xA9.zip", "caf\xE9.zip").
bool ShareOneLocalFile(const DownloadName& one, const DownloadName& other);
// The file of a host folder that a download comes down into, on every download road: the one
// whose name reads as its local name without regard to letter case (rt::hostPathIn), which it
// replaces, else a new one of that name.
std::filesystem::path DownloadTarget(const std::filesystem::path& folder, const DownloadName& name);

// The password a settings file holds: protected ("enc:..."), or plain text as older files
// hold it. None for a protected value that cannot be opened (saved by another user or on
// another machine, or damaged).
std::optional<std::string> OpenStoredPassword(std::string_view stored);

}  // namespace transfer
