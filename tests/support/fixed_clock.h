#pragma once
// Sets the run time's clock while alive, so that Today() gives the test's date; the clock
// before comes back when it goes.

#include <utility>

#include "platform/rt/dates.h"

namespace test {

class FixedClock {
 public:
  explicit FixedClock(rt::Clock clock) : previous_(rt::SetClock(std::move(clock))) {}
  ~FixedClock() { rt::SetClock(std::move(previous_)); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  rt::Clock previous_;
};

}  // namespace test
