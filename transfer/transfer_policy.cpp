#include "transfer/transfer_policy.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "platform/net/free_name.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/secret.h"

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
  const std::string shownFolder =
      folder.empty() ? "the current folder" : "the folder " + net::fromWire(folder, session.utf8);
  const std::optional<FolderListing> listing = session.list(folder);
  if (!listing) {
    rt::Error error = session.lastError();
    error.description = shownFolder + " could not be listed: " + error.description;
    return error;
  }
  const auto name = net::FreeName(target.substr(slash + 1), ".tmp", [&](const std::string& name) {
    return net::mayHold(listing->entries, listing->unreadLines, name, session.utf8) ||
           session.holds(folder + name);
  });
  if (!name)
    return rt::makeError(rt::EG_WRITE, "FTP", "UnusedUploadName",
                         shownFolder + " holds no free working name");
  return folder + *name;
}

namespace {

const std::string kStopped = "The upload was stopped";

// A refusal the server will give again: a 5xx reply.
bool refusedForGood(const rt::Error& error) {
  const std::string& text = error.description;
  return text.size() > 3 && text[0] == '5' && std::isdigit(static_cast<unsigned char>(text[1]));
}

std::string baseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

bool UploadStopped(const rt::Error& error) {
  return error.description == kStopped;
}

rt::Result<> UploadReplacing(const RemoteFiles& session, const std::filesystem::path& local,
                             const net::RemoteName& target, const UploadHooks& hooks) {
  const std::string wireTarget = target.wire(session.utf8);
  const std::string archive = baseName(target.shown(session.utf8));
  const auto shown = [&](const std::string& wire) {
    return baseName(net::fromWire(wire, session.utf8));
  };
  const auto stopped = [&] { return hooks.stop && hooks.stop(); };
  // The failure of the step under way, told for the user.
  rt::Error why;
  const auto failed = [&](const std::string& what) {
    why = session.lastError();
    why.operation = "UploadReplacing";
    why.description = what + why.description;
    return false;
  };
  std::string working;  // the working name of the last attempt
  bool made = false;    // the file there is the upload's own
  const auto removeOwn = [&] {
    if (made) session.remove(working);
    made = false;
  };
  const auto store = [&] {
    const rt::Result<std::string> name = UnusedUploadName(session, wireTarget);
    if (!name.ok()) {
      why = name.error();
      why.description = "The upload of " + archive + " failed: " + why.description;
      return false;
    }
    working = name.value();
    const bool sent = session.put(local, working, hooks.progress);
    made = session.putMadeFile();
    if (sent) return true;
    failed("The upload of " + archive + " failed: ");
    removeOwn();
    return false;
  };
  const auto stop = [&]() -> rt::Result<> {
    removeOwn();
    return rt::makeError(rt::EG_WRITE, "FTP", "UploadReplacing", kStopped);
  };
  if (!Retried(store, hooks.stop, hooks.wait)) return stopped() ? stop() : why;
  const auto rename = [&] { return session.rename(working, wireTarget); };
  if (Retried(rename, hooks.stop, hooks.wait)) return {};
  if (stopped()) return stop();
  failed("The uploaded " + archive + " could not replace the one on the server: ");
  // A server that renames onto no existing file: the old one goes first.
  if (session.renameToRefused() && refusedForGood(session.lastError()) &&
      session.holds(wireTarget)) {
    if (!Retried([&] { return session.remove(wireTarget); }, hooks.stop, hooks.wait)) {
      removeOwn();
      return why;
    }
    if (Retried(rename, hooks.stop, hooks.wait)) return {};
    failed("The uploaded " + archive + " stays on the server as " + shown(working) + ": the old " +
           archive + " was deleted, but the server did not rename " + shown(working) + " to " +
           archive + ": ");
    return why;  // the new file stays: the server holds no other
  }
  removeOwn();
  return why;
}

bool ShareOneLocalFile(const DownloadName& one, const DownloadName& other) {
  return one.server != other.server && net::namesFoldAlike(one.local, other.local, true);
}

std::filesystem::path DownloadTarget(const std::filesystem::path& folder,
                                     const DownloadName& name) {
  return rt::hostPathIn(folder, name.local);
}

std::optional<std::string> OpenStoredPassword(std::string_view stored) {
  try {
    return rt::unprotect(stored);
  } catch (const rt::RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace transfer
