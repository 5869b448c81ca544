#pragma once
// A step of a test taken when the test sees its moment come (a file there, a bar at its end),
// not after a time standing for it: while alive, runs `act` once, at the first pass of the
// event loop at which `seen` holds.
//
//   test::WhenSeen stop("the working file on the server",
//                       [&] { return fs::exists(remote("a.zip.tmp")); }, [&] { win->Stop(); });
//   menu(list, "Send File");
//   EXPECT_TRUE(stop.ran());

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>

namespace test {

class WhenSeen {
 public:
  WhenSeen(std::string what, std::function<bool()> seen, std::function<void()> act);
  WhenSeen(const WhenSeen&) = delete;
  WhenSeen& operator=(const WhenSeen&) = delete;

  // Whether the step ran; when not, the failure names what was never seen.
  ::testing::AssertionResult ran() const;

 private:
  std::string what_;
  bool ran_ = false;
  QTimer timer_;
};

}  // namespace test
