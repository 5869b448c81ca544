#include "transfer/transfer_policy.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/net/free_name.h"
#include "platform/rt/error.h"
#include "platform/rt/secret.h"
#include "platform/rt/symbol.h"

namespace transfer {
namespace {

std::chrono::milliseconds retryPause{1500};

}  // namespace

std::chrono::milliseconds SetRetryPause(std::chrono::milliseconds pause) {
  return std::exchange(retryPause, pause);
}

bool Retried(const std::function<bool()>& attempt, const std::function<bool()>& stop,
             const RetryWait& wait) {
  const auto stopped = [&] { return stop && stop(); };
  for (int i = 1;; ++i) {
    if (attempt()) return true;
    if (i == kTransferAttempts || stopped()) return false;
    if (wait)
      wait(retryPause);
    else
      std::this_thread::sleep_for(retryPause);
    if (stopped()) return false;
  }
}

rt::Result<std::string> UnusedUploadName(const RemoteFiles& session, const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = target.substr(0, slash + 1);
  const std::string shownFolder = folder.empty() ? "the current folder" : "the folder " + folder;
  std::optional<FolderListing> listing;
  if (!Retried([&] { return (listing = session.list(folder)).has_value(); })) {
    rt::Error error = session.lastError();
    error.description = shownFolder + " could not be listed: " + error.description;
    return error;
  }
  const auto name = net::FreeName(target.substr(slash + 1), ".tmp", [&](const std::string& name) {
    return net::mayHold(listing->entries, listing->unreadLines, name) ||
           session.holds(folder + name);
  });
  if (!name)
    return rt::makeError(rt::EG_WRITE, "FTP", "UnusedUploadName",
                         shownFolder + " holds no free working name");
  return folder + *name;
}

rt::Result<> UploadReplacing(const RemoteFiles& session, const std::filesystem::path& local,
                             const std::string& target) {
  const std::string archive = target.substr(target.rfind('/') + 1);
  const std::string wireTarget = session.wire(target);
  // The step's error, told for the user.
  const auto failed = [&](const std::string& what) {
    rt::Error error = session.lastError();
    error.description = what + error.description;
    return error;
  };
  const rt::Result<std::string> working = UnusedUploadName(session, wireTarget);
  if (!working.ok()) {
    rt::Error error = working.error();
    error.description = "The upload of " + archive + " failed: " + error.description;
    return error;
  }
  const std::string& temporary = working.value();
  bool made = false;  // the working file is the upload's own: a refused STOR made none
  const auto failedAndRemoved = [&](const std::string& what) {
    rt::Error error = failed(what);
    if (made) session.remove(temporary);
    return error;
  };
  const auto put = [&] {
    const bool sent = session.put(local, temporary);
    made = made || session.putMadeFile();
    return sent;
  };
  if (!Retried(put)) return failedAndRemoved("The upload of " + archive + " failed: ");
  if (!Retried([&] { return session.rename(temporary, wireTarget); }))
    return failedAndRemoved("The uploaded " + archive +
                            " could not replace the one on the server: ");
  return {};
}

bool ShareOneLocalFile(const DownloadName& one, const DownloadName& other) {
  return one.server != other.server && net::namesFoldAlike(one.local, other.local, true);
}

std::optional<std::string> OpenStoredPassword(std::string_view stored) {
  try {
    return rt::unprotect(stored);
  } catch (const rt::RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace transfer
