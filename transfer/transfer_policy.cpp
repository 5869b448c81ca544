#include "transfer/transfer_policy.h"

#include <thread>
#include <utility>

#include "platform/rt/error.h"
#include "platform/rt/secret.h"

namespace transfer {
namespace {

std::chrono::milliseconds retryPause{1500};

}  // namespace

std::chrono::milliseconds RetryPause() {
  return retryPause;
}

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

rt::Result<> UploadReplacing(const RemoteFiles& session, const std::filesystem::path& local,
                             const std::string& target) {
  const std::string archive = target.substr(target.rfind('/') + 1);
  const std::string temporary = TemporaryUploadName(target);
  // The step's error, told for the user; the temporary file goes.
  const auto failed = [&](const std::string& what) {
    rt::Error error = session.lastError();
    error.description = what + error.description;
    session.remove(temporary);
    return error;
  };
  if (!Retried([&] { return session.put(local, temporary); }))
    return failed("The upload of " + archive + " failed: ");
  if (!Retried([&] { return session.rename(temporary, target); }))
    return failed("The uploaded " + archive + " could not replace the one on the server: ");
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
