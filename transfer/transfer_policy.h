#pragma once
// The rules every FTP transfer of the program follows, the main window's transfers and the
// FTP client windows alike:
// - a failed step is tried three times in all, with a pause between the attempts (one
//   setting for every transfer);
// - the town archive goes up under a temporary name and is then renamed over the archive on
//   the server: a failed upload or rename leaves the old archive where it was; a server that
//   will not rename gets it under its own name once the old one is gone;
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
#include "platform/net/ftp_listing.h"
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

// What a folder's listing gave: its entries and the lines that could not be read.
struct FolderListing {
  std::vector<net::FtpEntry> entries;
  std::vector<std::string> unreadLines{};
};

// What an upload under a working name needs of an FTP session. Remote names are in the
// server's bytes, absolute or in the session's current folder.
struct RemoteFiles {
  bool utf8 = false;  // the session speaks UTF-8
  // A folder's listing ("/Vorna/"; "" for the current one); none when it could not be listed.
  std::function<std::optional<FolderListing>(const std::string& folder)> list;
  // Whether the server holds a file of this name now: there, not there, or unknown.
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
          [&session](const std::string& folder) -> std::optional<FolderListing> {
            FolderListing listing{.entries = session.Directory(RemoteName::Wire(folder))};
            if (session.LastError().subCode != 0) return std::nullopt;
            listing.unreadLines = session.UnreadLines();
            return listing;
          },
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

// The working name (folder and name, the server's bytes) an upload of `target` goes to before
// it is renamed over it: target + ".tmp", else target + ".1.tmp", ..., the first of
// kWorkingNames that the folder's listing, read now, may not hold (net::mayHold: letter case
// aside, unread lines too) and that the server, asked of that very name, says it does not
// hold (a name it gives no answer for is taken). Why not, in words, when the folder cannot
// be listed or the server answers every such name as taken.
rt::Result<std::string> UnusedUploadName(const RemoteFiles& session, const std::string& target);

// How a window follows an upload: the bytes sent (false stops it), whether it was asked to
// stop, how the pause between two attempts is spent, and the working file the server holds
// whole, before it is renamed.
struct UploadHooks {
  net::FtpProgress progress{};
  std::function<bool()> stop{};
  RetryWait wait{};
  std::function<void(const std::string& working)> whole{};
};

// The one upload of every road: local goes up under a working name, which is renamed over
// target once the server holds it whole. Each attempt at the store chooses the working name
// anew (UnusedUploadName) and stores it, the size the server then holds checked; a failed
// attempt's own file is removed (kTransferAttempts times at most; when it stays, no further
// attempt is made and the error names it). The rename is tried kTransferAttempts times while
// its refusal may pass. A server that refuses it for good (RNFR or RNTO, 5xx) gets the old file
// deleted, once the server has said that it holds it, and the rename again; where the server still
// refuses (or never renames), the file goes up under target's own name from local, its size
// checked, and the working file is removed. Every check that decides a box or a next step (a step
// whose reply was lost, a 421) is asked again while the server gives no answer, and a step the
// server shows done counts as done. Once the old file is gone or its delete's outcome unknown, the
// new file stays under its working name unless it is whole under target, and the error names both.
// A stopped upload leaves no file of its own while the old file is there. The error names the
// action and the archive in words, never a working name the server does not hold.
rt::Result<> UploadReplacing(const RemoteFiles& session, const std::filesystem::path& local,
                             const net::RemoteName& target, const UploadHooks& hooks = {});

// Whether an upload's error is its stop (no box: the user asked for it).
bool UploadStopped(const rt::Error& error);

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
