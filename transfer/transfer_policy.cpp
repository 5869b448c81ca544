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
  std::optional<rt::Error> unanswered;  // the last name the server gave no answer for
  std::vector<std::string> asked;
  const auto name = net::FreeName(
      target.substr(slash + 1), ".tmp",
      [&](const std::string& name) {
        asked.push_back(net::fromWire(name, session.utf8));
        if (net::mayHold(listing->entries, listing->unreadLines, name, session.utf8)) return true;
        const net::Presence held = session.holds(folder + name);
        if (held.unknown()) {
          unanswered = session.lastError();
          unanswered->description = "the server did not say whether " + shownFolder + " holds " +
                                    asked.back() + ": " + unanswered->description;
        }
        return !held.notThere();
      },
      kWorkingNames);
  if (name) return folder + *name;
  if (unanswered) return *unanswered;
  return rt::makeError(rt::EG_WRITE, "FTP", "UnusedUploadName",
                       "the server answers every working name in " + shownFolder + " as taken (" +
                           asked.front() + " to " + asked.back() + ")");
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

// The text with every `from` said as `to`.
std::string saidAs(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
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
  std::error_code ec;
  const auto size = std::filesystem::file_size(local, ec);
  const int64_t localSize = ec ? -1 : static_cast<int64_t>(size);
  // Whether the server holds the upload whole under this name.
  const auto holdsUpload = [&](const std::string& remote) {
    const net::Presence held = session.holds(remote);
    return localSize >= 0 && held.there() && held.size == localSize;
  };
  // The failure of the step under way, told for the user.
  rt::Error why;
  const auto failed = [&](const std::string& what, rt::Error error) {
    why = std::move(error);
    why.operation = "UploadReplacing";
    why.description = what + why.description;
  };
  std::string working;  // the working name of the last attempt
  bool made = false;    // the file there is the upload's own
  std::string left;     // why the upload's own file stays on the server, when it does
  // Removes the upload's own file; a refused delete is tried again (a server may refuse it
  // while the file is still written), and one whose reply was lost is asked about.
  const auto removeOwn = [&] {
    if (!made) return;
    rt::Error refusal;
    const auto remove = [&] {
      if (session.remove(working)) return true;
      refusal = session.lastError();
      return session.holds(working).notThere();
    };
    made = !Retried(remove, {}, stopped() ? RetryWait{} : hooks.wait);
    if (made)
      left = "its working file " + shown(working) + " stays on the server: " + refusal.description;
  };
  const auto withLeft = [&](rt::Error error) {
    if (!left.empty()) error.description += "; " + left;
    return error;
  };
  const auto stop = [&]() -> rt::Result<> {
    removeOwn();
    return rt::makeError(
        rt::EG_WRITE, "FTP", "UploadReplacing",
        left.empty() ? kStopped : "The upload of " + archive + " was stopped; " + left);
  };
  const auto store = [&] {
    const rt::Result<std::string> name = UnusedUploadName(session, wireTarget);
    if (!name.ok()) {
      failed("The upload of " + archive + " failed: ", name.error());
      return false;
    }
    working = name.value();
    const bool sent = session.put(local, working, hooks.progress);
    made = session.putMadeFile();
    if (sent) return true;
    const rt::Error error = session.lastError();
    // A store whose reply was lost: the server may hold the whole file all the same.
    if (made && !stopped() && holdsUpload(working)) return true;
    failed("The upload of " + archive + " failed: ", error);
    removeOwn();
    // The user knows the archive, not the working file, unless that stays.
    if (!made) why.description = saidAs(why.description, shown(working), archive);
    return false;
  };
  if (!Retried(
          store, [&] { return stopped() || !left.empty(); }, hooks.wait))
    return stopped() ? stop() : withLeft(why);
  if (hooks.whole) hooks.whole(working);
  const auto rename = [&] { return session.rename(working, wireTarget); };
  // A rename whose reply was lost: the working name is gone and the target holds the upload.
  const auto renamed = [&] { return session.holds(working).notThere() && holdsUpload(wireTarget); };
  if (Retried(rename, hooks.stop, hooks.wait)) return {};
  const rt::Error refusal = session.lastError();
  const bool refusedTo = session.renameToRefused() && refusedForGood(refusal);
  if (renamed()) return {};
  if (stopped()) return stop();
  failed("The uploaded " + archive + " could not replace the one on the server: ", refusal);
  if (!refusedTo) {
    removeOwn();
    return withLeft(why);
  }
  // A server that renames onto no existing file: the old one goes first, once the server
  // has said that it holds it.
  net::Presence old;
  Retried([&] { return !(old = session.holds(wireTarget)).unknown(); }, hooks.stop, hooks.wait);
  if (stopped()) return stop();
  if (!old.there()) {
    if (old.unknown())
      failed("The uploaded " + archive +
                 " could not replace the one on the server: " + refusal.description +
                 "; the server did not say whether it holds " + archive + ": ",
             session.lastError());
    removeOwn();
    return withLeft(why);
  }
  rt::Error deleteRefusal;
  const auto removeOld = [&] {
    if (session.remove(wireTarget)) return true;
    deleteRefusal = session.lastError();
    old = session.holds(wireTarget);
    return old.notThere();  // a delete whose reply was lost
  };
  const std::string stays =
      "The uploaded " + archive + " stays on the server as " + shown(working) + ": ";
  if (!Retried(removeOld, hooks.stop, hooks.wait)) {
    if (stopped() && old.there()) return stop();
    failed(stays + "the server did not rename " + shown(working) + " to " + archive + " (" +
               refusal.description + ") and did not delete the old " + archive + ": ",
           deleteRefusal);
    return why;  // the old file's state is not known to be as it was: the new one stays
  }
  if (Retried(rename, hooks.stop, hooks.wait)) return {};
  const rt::Error secondRefusal = session.lastError();
  if (renamed()) return {};
  failed(stays + "the old " + archive + " was deleted, but the server did not rename " +
             shown(working) + " to " + archive + ": ",
         secondRefusal);
  return why;  // the new file stays: the server holds no other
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
