#pragma once
// Runs the db_peer program (tests/support/db_peer) beside a test: another program of the
// office that marks opens with flock, holds process locks, appends rows and shortens files.
//
//   test::Peer peer;
//   ASSERT_EQ(peer.run("open " + table + " exclusive"), "ok");
//   ...                                   // the peer keeps the table until it ends

#include <sys/types.h>
#include <string>

namespace test {

class Peer {
 public:
  Peer();
  // Closes the peer's input and waits for it to end: its marks and locks go with it.
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Sends one command and returns its answer: "ok", "refused" or "error ..." ("no answer" when
  // the peer does not answer within a minute).
  std::string run(const std::string& command);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace test
