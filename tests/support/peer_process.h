#pragma once
// Runs the db_peer program (tests/support/db_peer) beside a test: another program of the
// office that marks opens with flock, holds process locks, appends rows and shortens files.
//
//   test::Peer peer;
//   ASSERT_EQ(peer.run("open " + table + " exclusive"), "ok");
//   ...                                   // the peer keeps the table until it ends

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace test {

class Peer {
 public:
  // The peer ends with the object, and its marks and locks with it.
  Peer();

  // Sends one command and returns its answer: "ok", "refused" or "error ..." ("no answer" when
  // the peer does not answer within five minutes).
  std::string run(const std::string& command);
  // The same in two steps, for a command that runs while the test works beside it: the answer,
  // "no answer" after five minutes; or none when it has not come within `wait`.
  bool start(const std::string& command);
  std::string answer();
  std::optional<std::string> answer(std::chrono::milliseconds wait);
  pid_t pid() const { return program_.pid(); }

 private:
  ChildProcess program_;
};

// The memo text the peer's "memos" and "rememos" commands write for a row: "<tag>/<round>;"
// over and over, size bytes.
inline std::string peerMemoText(const std::string& tag, int round, size_t size) {
  const std::string unit = tag + "/" + std::to_string(round) + ";";
  std::string text;
  while (text.size() < size) text += unit;
  text.resize(size);
  return text;
}

}  // namespace test
