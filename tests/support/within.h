#pragma once
// Asks until the answer is there (true, or an optional with a value) or the bound has passed:
// the last answer. For what a test waits to see in another process or on a display.
//
//   ASSERT_TRUE(test::within(std::chrono::minutes(2), [&] { return fs::exists(done); }));

#include <chrono>
#include <thread>

namespace test {

template <typename Answer>
auto within(std::chrono::milliseconds bound, Answer ask) -> decltype(ask()) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    auto answer = ask();
    if (answer || std::chrono::steady_clock::now() >= deadline) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace test
