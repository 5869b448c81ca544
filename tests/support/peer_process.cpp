// Starts db_peer with pipes on its standard input and output.
#include "tests/support/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test {
namespace {

constexpr int kAnswerWaitMs = 60'000;

}  // namespace

Peer::Peer() {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("db_peer: no pipe");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("db_peer: no pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char program[] = DB_PEER_PROGRAM;
  char* argv[] = {program, nullptr};
  int failed = ::posix_spawn(&pid_, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = out[0];
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error("db_peer did not start: " DB_PEER_PROGRAM);
  }
}

Peer::~Peer() {
  ::close(input_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(output_);
}

std::string Peer::run(const std::string& command) {
  std::string line = command + "\n";
  if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    return "no answer";
  for (;;) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string answer = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return answer;
    }
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, kAnswerWaitMs) <= 0) return "no answer";
    char buffer[512];
    ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) return "no answer";
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace test
