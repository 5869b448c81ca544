#include "transfer/transfer_policy.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/net/free_name.h"
#include "platform/rt/error.h"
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

std::optional<std::string> UnusedUploadName(const std::string& target,
                                            const std::function<bool(const std::string&)>& taken) {
  return net::FreeName(target, ".tmp", taken);
}

rt::Result<> UploadReplacing(const RemoteFiles& session, const std::filesystem::path& local,
                             const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = target.substr(0, slash + 1);
  const std::string archive = target.substr(slash + 1);
  // The step's error, told for the user.
  const auto failed = [&](const std::string& what) {
    rt::Error error = session.lastError();
    error.description = what + error.description;
    return error;
  };
  std::optional<std::vector<std::string>> names;
  if (!Retried([&] { return (names = session.names(folder)).has_value(); }))
    return failed("The upload of " + archive + " failed: the folder " + folder +
                  " could not be listed: ");
  const auto name = UnusedUploadName(archive, [&](const std::string& candidate) {
    return std::find(names->begin(), names->end(), candidate) != names->end();
  });
  if (!name)
    return rt::makeError(rt::EG_WRITE, "FTP", "UploadReplacing",
                         "The upload of " + archive + " failed: the folder " + folder +
                             " holds no free working name");
  const std::string temporary = folder + *name;
  const auto failedAndRemoved = [&](const std::string& what) {
    rt::Error error = failed(what);
    session.remove(temporary);
    return error;
  };
  if (!Retried([&] { return session.put(local, temporary); }))
    return failedAndRemoved("The upload of " + archive + " failed: ");
  if (!Retried([&] { return session.rename(temporary, target); }))
    return failedAndRemoved("The uploaded " + archive +
                            " could not replace the one on the server: ");
  return {};
}

std::optional<std::string> OpenStoredPassword(std::string_view stored) {
  try {
    return rt::unprotect(stored);
  } catch (const rt::RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace transfer
