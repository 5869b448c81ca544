#include "transfer/transfer_policy.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "platform/net/free_name.h"
#include "platform/net/net_error.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/secret.h"
#include "transfer/upload_note.h"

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

std::vector<std::string> WorkingNames(const std::string& target) {
  std::vector<std::string> names;
  net::FreeName(
      target, ".tmp",
      [&](const std::string& name) {
        names.push_back(name);
        return true;
      },
      kWorkingNames);
  return names;
}

namespace {

std::string baseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

std::string shownFolder(const std::string& folder, bool utf8) {
  return folder.empty() ? "the current folder" : "the folder " + net::fromWire(folder, utf8);
}

}  // namespace

rt::Result<std::string> UnusedUploadName(const RemoteFiles& session, const std::string& target,
                                         const std::vector<std::string>& own) {
  const std::string folder = shownFolder(folderOf(target), session.utf8);
  const std::string archive = net::fromWire(baseName(target), session.utf8);
  if (!own.empty()) return own.front();  // so no more of its own pile up
  std::optional<rt::Error> unanswered;   // the last name the server gave no answer for
  std::string taken;
  for (const std::string& name : WorkingNames(target)) {
    const net::Presence held = session.holds(name);
    if (held.notThere()) return name;
    if (held.unknown()) {  // told of the archive: the working name may be on no server
      unanswered = session.lastError();
      unanswered->description = "the server did not say which working names for " + archive +
                                " are free in " + folder + ": " + unanswered->description;
      if (net::refusedForGood(session.lastError())) break;  // nor will it of another
    }
    taken += (taken.empty() ? "" : ", ") + net::fromWire(baseName(name), session.utf8);
  }
  if (unanswered) return *unanswered;
  return rt::makeError(rt::EG_WRITE, "FTP", "UnusedUploadName",
                       "the server holds every working name for it in " + folder + ": " + taken +
                           ". Remove those files from the server once no upload is writing "
                           "them, then send again.");
}

namespace {

const std::string kStopped = "The upload was stopped";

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

rt::Error StoppedUpload() {
  return rt::makeError(rt::EG_WRITE, "FTP", "UploadReplacing", kStopped);
}

namespace {

// One upload: the store under a working name, then the first plan the server allows to put it
// over the target (the rename; the old file's delete and the rename; the store under the
// target's own name). Every check that decides a box or a next step is asked again while the
// server gives no answer.
class Upload {
 public:
  Upload(const RemoteFiles& session, const std::filesystem::path& local,
         const net::RemoteName& target, const UploadHooks& hooks)
      : session_(session),
        local_(local),
        hooks_(hooks),
        target_(target.wire(session.utf8)),
        archive_(baseName(target.shown(session.utf8))),
        note_(local, session.account, WorkingNames(target_)) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(local, ec);
    localSize_ = ec ? -1 : static_cast<int64_t>(size);
  }

  rt::Result<std::string> run() {
    // What an earlier upload left goes first, and what stays is stored over, only while the
    // server holds the archive: else a leftover may be its only whole copy, kept till the end.
    if (!note_.own().empty() && asked(target_).there()) {
      clearLeftovers();
      reusable_ = note_.own();
    }
    if (!Retried([&] { return store(); }, [&] { return stopped() || !left_.empty() || lastTry_; },
                 hooks_.wait))
      return stopped() ? stop() : withLeft(why_);
    if (hooks_.whole) hooks_.whole(working_);
    if (renamed()) return done();
    if (stopped()) return stop();
    return replaceRefused(renameRefusal_);
  }

 private:
  // After the rename was refused: where the server refuses it for good, the old file goes
  // first, once the server has said that it holds it, then the rename again; where the server
  // refuses that too, the store under the target's own name.
  rt::Result<std::string> replaceRefused(const rt::Error& refusal) {
    const std::string couldNot =
        "The uploaded " + archive_ + " could not replace the one on the server: ";
    if (!net::refusedForGood(refusal) || !holdsUpload(working_)) {
      failed(couldNot, refusal);
      removeOwn();
      return withLeft(why_);
    }
    net::Presence old = asked(target_);
    if (stopped()) return stop();
    if (old.unknown()) {
      failed(couldNot + refusal.description + "; the server did not say whether it holds " +
                 archive_ + ": ",
             session_.lastError());
      removeOwn();
      return withLeft(why_);
    }
    std::string refused = "the server did not rename " + shown(working_) + " to " + archive_ +
                          " (" + refusal.description + ")";
    std::string notDeleted;  // why the old file stays, where the server would not delete it
    bool deletedOld = false;
    if (old.there()) {
      rt::Error deleteRefusal;
      const auto removeOld = [&] {
        if (session_.remove(target_)) return true;
        deleteRefusal = session_.lastError();
        old = asked(target_);
        return old.notThere();  // a delete whose reply was lost
      };
      const auto refusedOrStopped = [&] { return stopped() || net::refusedForGood(deleteRefusal); };
      if (Retried(removeOld, refusedOrStopped, hooks_.wait)) {
        deletedOld = true;
        if (renamed()) return done();
        refused += ", deleted the old " + archive_ + ", did not rename it then (" +
                   renameRefusal_.description + ")";
      } else if (stopped() && old.there()) {
        return stop();
      } else if (old.unknown() && renamed()) {  // it replaces no file the server keeps
        return done();
      } else if (!old.there() || !net::refusedForGood(deleteRefusal)) {
        failed("The uploaded " + archive_ + " stays on the server as " + shown(working_) + ": " +
                   refused + " and did not delete the old " + archive_ + ": ",
               deleteRefusal);
        return why_;  // the old file's state is not known to be as it was: the new one stays
      } else {
        notDeleted = deleteRefusal.description;
        refused += ", did not delete the old " + archive_ + " (" + notDeleted + ")";
      }
    }
    // The working file holds the archive whole: a store over the target's own name is safe.
    if (!stopped() && storeUnderName()) {
      removeOwn();  // the server holds the archive whole: a working file left is told
      return done();
    }
    if (!deletedOld && !overName_) {  // the server is left as it was
      if (stopped()) return stop();
      failed(couldNot + refusal.description +
                 (notDeleted.empty() ? ""
                                     : "; the server did not delete the old " + archive_ +
                                           " either (" + notDeleted + ")") +
                 "; the server did not take it under its name either: ",
             why_);
      removeOwn();
      return withLeft(why_);
    }
    if (stopped())
      why_ = rt::makeError(rt::EG_WRITE, "FTP", "UploadReplacing", "the upload was stopped");
    failed("The uploaded " + archive_ + " stays on the server as " + shown(working_) + ": " +
               refused + " and did not take it under its name: ",
           why_);
    why_.description += "; " + heldUnderName();
    return withLeft(why_);  // the new file stays whole: the server may hold no other
  }

  // What the server holds under the target's name, said for the user.
  std::string heldUnderName() {
    const net::Presence held = asked(target_);
    if (held.notThere()) return "the server holds no " + archive_;
    if (held.unknown() || held.size < 0)
      return "the server did not say what it holds as " + archive_;
    return "the server holds a " + archive_ + " of " + std::to_string(held.size) + " bytes" +
           (held.size == localSize_ ? "" : ", not the uploaded one");
  }

  bool stopped() const { return hooks_.stop && hooks_.stop(); }
  std::string shown(const std::string& wire) const {
    return baseName(net::fromWire(wire, session_.utf8));
  }

  // What the server says of a name, asked again while it gives no answer.
  net::Presence asked(const std::string& remote) {
    net::Presence held;
    Retried([&] { return !(held = session_.holds(remote)).unknown(); }, hooks_.stop, hooks_.wait);
    return held;
  }
  // Whether the server holds the upload whole under this name.
  bool holdsUpload(const std::string& remote) {
    const net::Presence held = asked(remote);
    return localSize_ >= 0 && held.there() && held.size == localSize_;
  }

  // The failure of the step under way, told for the user.
  void failed(const std::string& what, rt::Error error) {
    why_ = std::move(error);
    why_.operation = "UploadReplacing";
    why_.description = what + why_.description;
  }
  rt::Error withLeft(rt::Error error) const {
    if (!left_.empty()) error.description += "; " + left_;
    return error;
  }
  rt::Result<std::string> done() {
    clearLeftovers();
    if (left_.empty()) return std::string();
    return archive_ + " is on the server; " + left_ + (left_.ends_with('.') ? "" : ".") +
           " The next upload of " + archive_ + " stores over it.";
  }
  rt::Result<std::string> stop() {
    removeOwn();
    if (left_.empty()) return StoppedUpload();
    return rt::makeError(rt::EG_WRITE, "FTP", "UploadReplacing",
                         "The upload of " + archive_ + " was stopped; " + left_);
  }

  // Removes a file of the upload's own; a delete whose reply was lost is asked about, and one
  // the server may yet allow (no answer, a 4xx) is tried again, a 5xx refusal not. Why it
  // stays, or "".
  std::string removeMade(const std::string& remote) {
    rt::Error refusal;
    const auto remove = [&] {
      if (session_.remove(remote)) return true;
      refusal = session_.lastError();
      return asked(remote).notThere();
    };
    const auto refused = [&] { return net::refusedForGood(refusal); };
    if (Retried(remove, refused, stopped() ? RetryWait{} : hooks_.wait)) {
      note_.drop(remote);
      return {};
    }
    return refusal.description.empty() ? "the server did not say whether it is gone"
                                       : refusal.description;
  }
  // Removes the working file, once: where it stayed, left_ says why.
  void removeOwn() {
    if (!made_ || !left_.empty()) return;
    const std::string why = removeMade(working_);
    made_ = !why.empty();
    if (made_) left_ = "its working file " + shown(working_) + " stays on the server: " + why;
  }
  // Removes what an earlier upload of the archive left (a kill, a server that would not delete
  // it); what stays is stored over.
  void clearLeftovers() {
    const std::vector<std::string> left = note_.own();
    for (const std::string& working : left)
      if (working != working_) removeMade(working);
  }

  // One attempt at the store under a working name chosen now.
  bool store() {
    const rt::Result<std::string> name = UnusedUploadName(session_, target_, reusable_);
    if (!name.ok()) {
      lastTry_ =
          net::refusedForGood(session_.lastError());  // the server will not say the next time
      failed("The upload of " + archive_ + " failed: ", name.error());
      return false;
    }
    working_ = name.value();
    note_.add(working_);
    const bool sent = session_.put(local_, working_, hooks_.progress);
    made_ = session_.putMadeFile();
    if (!made_) note_.drop(working_);
    if (sent) return true;
    const rt::Error error = session_.lastError();
    // A store whose reply was lost: the server may hold the whole file all the same.
    if (made_ && !stopped() && holdsUpload(working_)) return true;
    // Data the server took and then refused (its disk, its quota): no room the next time.
    lastTry_ = made_ && net::replyCode(error) >= 400 && net::replyCode(error) != 421;
    failed("The upload of " + archive_ + " failed: ", error);
    removeOwn();
    // The user knows the archive, not the working file, unless that stays.
    if (!made_) why_.description = saidAs(why_.description, shown(working_), archive_);
    return false;
  }

  // The rename over the target, tried kTransferAttempts times while the server's refusal may
  // pass; a rename whose reply was lost (or that failed and was done all the same) is known by
  // the state the server then shows.
  bool renamed() {
    const auto rename = [&] {
      if (session_.rename(working_, target_)) return true;
      renameRefusal_ = session_.lastError();
      return asked(working_).notThere() && holdsUpload(target_);
    };
    const bool done = Retried(
        rename, [&] { return stopped() || net::refusedForGood(renameRefusal_); }, hooks_.wait);
    if (done) {
      made_ = false;
      note_.drop(working_);
    }
    return done;
  }

  // The store under the target's own name, its size checked; a failed attempt's own file goes.
  // Its failure, when it fails, is why_.
  bool storeUnderName() {
    std::string partLeft;
    const auto attempt = [&] {
      if (session_.put(local_, target_, hooks_.progress)) return true;
      const rt::Error error = session_.lastError();
      overName_ = overName_ || session_.putMadeFile();
      if (!session_.putMadeFile()) {
        why_ = error;
        return false;
      }
      if (holdsUpload(target_)) return true;  // its reply was lost
      why_ = error;
      partLeft = removeMade(target_);
      return false;
    };
    const bool stored = Retried(
        attempt, [&] { return stopped() || !partLeft.empty(); }, hooks_.wait);
    if (!partLeft.empty())
      why_.description += "; the part of " + archive_ + " it took stays on the server: " + partLeft;
    return stored;
  }

  const RemoteFiles& session_;
  const std::filesystem::path& local_;
  const UploadHooks& hooks_;
  const std::string target_;   // the server's bytes
  const std::string archive_;  // its name, as the user knows it
  UploadNote note_;
  int64_t localSize_ = -1;
  std::string working_;    // the working name of the last attempt
  bool made_ = false;      // the file there is the upload's own
  bool lastTry_ = false;   // the last store's refusal will come again
  bool overName_ = false;  // a store under the target's name took data: the old file is gone
  std::string left_;       // why the upload's own file stays on the server, when it does
  std::vector<std::string> reusable_;  // an earlier upload's working files the server keeps
  rt::Error why_;
  rt::Error renameRefusal_;
};

}  // namespace

rt::Result<std::string> UploadReplacing(const RemoteFiles& session,
                                        const std::filesystem::path& local,
                                        const net::RemoteName& target, const UploadHooks& hooks) {
  return Upload(session, local, target, hooks).run();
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
