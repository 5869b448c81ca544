#pragma once
// The rules every FTP transfer of the program follows, the main window's transfers and the
// FTP client windows alike:
// - a failed step is tried three times in all, with a pause between the attempts (one
//   setting for every transfer);
// - the town archive goes up under a temporary name and is then renamed over the archive on
//   the server: a failed upload or rename leaves the old archive where it was;
// - a protected password that cannot be opened is never taken as the password
//   (stored_password.h tells the user).

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rt/error.h"
#include "platform/rt/result.h"
#include "transfer/back_up_owner.h"

namespace transfer {

inline constexpr int kTransferAttempts = 3;

// The pause between two attempts: 1.5 seconds unless set (tests shorten it).
std::chrono::milliseconds RetryPause();
// Sets the pause for every transfer; returns the one before.
std::chrono::milliseconds SetRetryPause(std::chrono::milliseconds pause);

// How the pause between two attempts is spent; without one the thread sleeps through it.
using RetryWait = std::function<void(std::chrono::milliseconds pause)>;

// Runs attempt until it succeeds, kTransferAttempts times at most, pausing RetryPause()
// between the attempts through `wait`; no more attempts once `stop` says so, also when it
// says so during a pause.
bool Retried(const std::function<bool()>& attempt, const std::function<bool()>& stop = {},
             const RetryWait& wait = {});

// What an archive upload needs of an FTP session.
struct RemoteFiles {
  std::function<bool(const std::filesystem::path& local, const std::string& remote)> put;
  std::function<bool(const std::string& from, const std::string& to)> rename;
  std::function<bool(const std::string& remote)> remove;
  std::function<const rt::Error&()> lastError;  // the session's last failure
};

template <class Session>
RemoteFiles RemoteFilesOf(Session& session) {
  return {[&session](const std::filesystem::path& local, const std::string& remote) {
            return session.PutFile(local, remote);
          },
          [&session](const std::string& from, const std::string& to) {
            return session.RenameFile(from, to);
          },
          [&session](const std::string& remote) { return session.DeleteFile(remote); },
          [&session]() -> const rt::Error& { return session.LastError(); }};
}

// The name an upload goes to before it is renamed over `target`.
inline std::string TemporaryUploadName(const std::string& target) {
  return target + ".tmp";
}

// Uploads local to TemporaryUploadName(target), then renames that over target; each step
// retried. On failure the temporary file is removed, and the session's error says why in words
// that name the archive.
rt::Result<> UploadReplacing(const RemoteFiles& session, const std::filesystem::path& local,
                             const std::string& target);

// The password a settings file holds: protected ("enc:..."), or plain text as older files
// hold it. None for a protected value that cannot be opened (saved by another user or on
// another machine, or damaged).
std::optional<std::string> OpenStoredPassword(std::string_view stored);

}  // namespace transfer
