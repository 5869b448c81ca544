// Starts db_peer with pipes on its standard input and output.
#include "tests/support/peer_process.h"

namespace test {

Peer::Peer() : program_(DB_PEER_PROGRAM) {}

std::string Peer::run(const std::string& command) {
  if (!program_.send(command)) return "no answer";
  return program_.readLine().value_or("no answer");
}

}  // namespace test
