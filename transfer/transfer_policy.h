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
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/result.h"
#include "transfer/back_up_owner.h"

namespace transfer {

inline constexpr int kTransferAttempts = 3;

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
  // The names in a folder ("/Vorna/"); none when it could not be listed.
  std::function<std::optional<std::vector<std::string>>(const std::string& folder)> names;
  std::function<bool(const std::filesystem::path& local, const std::string& remote)> put;
  std::function<bool(const std::string& from, const std::string& to)> rename;
  std::function<bool(const std::string& remote)> remove;
  std::function<const rt::Error&()> lastError;  // the session's last failure
};

template <class Session>
RemoteFiles RemoteFilesOf(Session& session) {
  return {[&session](const std::string& folder) -> std::optional<std::vector<std::string>> {
            std::vector<std::string> names;
            for (const auto& entry : session.Directory(folder)) names.push_back(entry.name);
            if (session.LastError().subCode != 0) return std::nullopt;
            return names;
          },
          [&session](const std::filesystem::path& local, const std::string& remote) {
            return session.PutFile(local, remote);
          },
          [&session](const std::string& from, const std::string& to) {
            return session.RenameFile(from, to);
          },
          [&session](const std::string& remote) { return session.DeleteFile(remote); },
          [&session]() -> const rt::Error& { return session.LastError(); }};
}

// The name an upload of `target` goes to before it is renamed over it: target + ".tmp", else
// target + ".1.tmp", ..., the first no file of the folder has (`taken` tells); none when
// every one is taken.
std::optional<std::string> UnusedUploadName(const std::string& target,
                                            const std::function<bool(const std::string&)>& taken);

// Uploads local under UnusedUploadName(target) in the target's folder as listed, then renames
// that over target; each step retried. On failure that working file (the upload's own) is
// removed, and the session's error says why in words that name the archive.
rt::Result<> UploadReplacing(const RemoteFiles& session, const std::filesystem::path& local,
                             const std::string& target);

// The password a settings file holds: protected ("enc:..."), or plain text as older files
// hold it. None for a protected value that cannot be opened (saved by another user or on
// another machine, or damaged).
std::optional<std::string> OpenStoredPassword(std::string_view stored);

}  // namespace transfer
