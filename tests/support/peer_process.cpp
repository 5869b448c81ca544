// Starts db_peer with pipes on its standard input and output.
#include "tests/support/peer_process.h"

#include "tests/support/build_tree.h"

namespace test {

Peer::Peer() : program_(builtFile("tests/db_peer").string()) {}

std::string Peer::run(const std::string& command) {
  return start(command) ? answer() : "no answer";
}

bool Peer::start(const std::string& command) {
  return program_.send(command);
}

std::string Peer::answer() {
  return program_.readLine(std::chrono::minutes(5)).value_or("no answer");
}

std::optional<std::string> Peer::answer(std::chrono::milliseconds wait) {
  return program_.readLine(wait);
}

}  // namespace test
