#pragma once
// Runs the db_peer program (tests/support/db_peer) beside a test: another program of the
// office that marks opens with flock, holds process locks, appends rows and shortens files.
//
//   test::Peer peer;
//   ASSERT_EQ(peer.run("open " + table + " exclusive"), "ok");
//   ...                                   // the peer keeps the table until it ends

#include <string>

#include "tests/support/child_process.h"

namespace test {

class Peer {
 public:
  // The peer ends with the object, and its marks and locks with it.
  Peer();

  // Sends one command and returns its answer: "ok", "refused" or "error ..." ("no answer" when
  // the peer does not answer within a minute).
  std::string run(const std::string& command);

 private:
  ChildProcess program_;
};

}  // namespace test
