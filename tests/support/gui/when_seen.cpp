/*
 * Polls `seen` every 2 ms from the event loop. The first time it holds, the timer stops before
 * `act` runs, so `act` runs at most once; ran_ records that for ran().
 */
#include "tests/support/gui/when_seen.h"

namespace test {

WhenSeen::WhenSeen(std::string what, std::function<bool()> seen, std::function<void()> act)
    : what_(std::move(what)) {
  QObject::connect(&timer_, &QTimer::timeout, [this, seen, act] {
    if (!seen()) return;
    timer_.stop();
    ran_ = true;
    act();
  });
  timer_.start(2);
}

::testing::AssertionResult WhenSeen::ran() const {
  if (ran_) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "never seen: " << what_;
}

}  // namespace test
