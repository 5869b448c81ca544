/*
 * Runs a child beside a test, either a forked copy running a function or a program started by
 * posix_spawn, joined by two close-on-exec pipes: the test writes the child's input and buffers
 * its output into lines. A registry of the test's pipe ends lets each forked copy close its
 * siblings' ends, so closing one child's input reaches only that child. HoldingProcess and
 * StateReader are forked children that report once with a line.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// The test's ends of the pipes of every child alive: a copy of the test closes them, so that
// closing a child's input reaches that child alone.
std::vector<int>& testEnds() {
  // Both constructors add a child's two ends here and closeEnd removes them; each forked copy
  // closes them all.
  static std::vector<int> ends;
  return ends;
}

// Erasing before closing keeps a later fork from closing a descriptor number the system has since
// reused; -1 makes a second call do nothing.
void closeEnd(int& fd) {
  if (fd < 0) return;
  std::erase(testEnds(), fd);
  ::close(fd);
  fd = -1;
}

// Loops over partial writes and retries after EINTR; false on any other error or a write of
// nothing.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Two pipes, closed on exec: the child's input and its output.
void makePipes(int (&input)[2], int (&output)[2]) {
  // Close-on-exec leaves a spawned program only the dup2 copies on its standard input and output.
  if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("child process: no pipe");
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    throw std::runtime_error("child process: no pipe");
  }
}

}  // namespace

void ChildProcess::Link::send(std::string_view line) {
  writeAll(output_, std::string(line) + "\n");
}

// Returns at end-of-file, once every write end of the input is closed, or on a read error other
// than EINTR.
void ChildProcess::Link::waitForEnd() {
  char buffer[64];
  for (;;) {
    const ssize_t got = ::read(input_, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}

ChildProcess::ChildProcess(const std::function<int(Link&)>& body) {
  int input[2], output[2];
  makePipes(input, output);
  pid_ = ::fork();
  if (pid_ == 0) {
    for (int fd : testEnds()) ::close(fd);
    ::close(input[1]);
    ::close(output[0]);
    Link link(input[0], output[1]);
    // Stays 3 when body throws; _exit ends the copy without unwinding into the test.
    int code = 3;
    try {
      code = body(link);
    } catch (...) {
    }
    ::_exit(code);
  }
  ::close(input[0]);
  ::close(output[1]);
  input_ = input[1];
  output_ = output[0];
  if (pid_ < 0) {
    ::close(input_);
    ::close(output_);
    throw std::runtime_error("child process: fork failed");
  }
  testEnds().insert(testEnds().end(), {input_, output_});
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
  int input[2], output[2];
  makePipes(input, output);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  input_ = input[1];
  output_ = output[0];
  if (failed != 0) {
    pid_ = -1;
    ::close(input_);
    ::close(output_);
    throw std::runtime_error("did not start: " + program);
  }
  testEnds().insert(testEnds().end(), {input_, output_});
}

// The moved-from object keeps -1 everywhere, so its destructor closes nothing and waits for
// nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)),
      pending_(std::move(other.pending_)),
      exitCode_(other.exitCode_) {}

// Input closes first so a child waiting for end-of-file can end; output closes last, after the
// child is reaped or killed.
ChildProcess::~ChildProcess() {
  closeInput();
  if (!reap(std::chrono::seconds(10))) kill();
  closeEnd(output_);
}

bool ChildProcess::send(std::string_view line) {
  return input_ >= 0 && writeAll(input_, std::string(line) + "\n");
}

// A buffered line comes first: with pending_ "a\nb" it returns "a" and keeps "b". Text after the
// last newline is not returned once the output ends.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{output_, POLLIN, 0};  // polled once at least: a wait of 0 takes what is there
    if (output_ < 0 || ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left, 0))) <= 0)
      return std::nullopt;
    char buffer[512];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

int ChildProcess::finish() {
  closeInput();
  reap();
  return exitCode_;
}

// Without the pid_ > 0 test, kill with 0 or -1 would signal a process group or every process.
void ChildProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  reap();
}

void ChildProcess::closeInput() {
  closeEnd(input_);
}

// With a bound, waitpid is polled every 2 ms until the deadline; without one it blocks. An error
// other than EINTR forgets the child and leaves exitCode_ as it was.
bool ChildProcess::reap(std::optional<std::chrono::milliseconds> bound) {
  const auto deadline = Clock::now() + bound.value_or(std::chrono::milliseconds(0));
  while (pid_ > 0) {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, bound ? WNOHANG : 0);
    if (ended == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    } else if (ended < 0 && errno != EINTR) {
      pid_ = -1;
    } else if (bound) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

// take runs in the forked copy, where the captured reference still points at copied memory; no
// first line within a minute leaves held_ false.
HoldingProcess::HoldingProcess(const std::function<bool()>& take)
    : child_([&take](ChildProcess::Link& test) {
        test.send(take() ? "held" : "refused");
        test.waitForEnd();
        return 0;
      }),
      held_(child_.readLine() == "held") {}

void HoldingProcess::release() {
  child_.finish();
  held_ = false;
}

StateReader::StateReader(pid_t pid)
    : child_([pid](ChildProcess::Link& test) {
        const std::string folder = "/proc/" + std::to_string(pid);
        for (bool told = false;; told = true) {
          for (const char* name : {"/cmdline", "/smaps_rollup"}) {
            const int fd = ::open((folder + name).c_str(), O_RDONLY | O_CLOEXEC);
            // A failed open, as when the process's folder is gone, ends the child with 0;
            // "reading" goes out once, after the first full pass.
            if (fd < 0) return 0;
            char bytes[4096];
            while (::read(fd, bytes, sizeof bytes) > 0) {
            }
            ::close(fd);
          }
          if (!told) test.send("reading");
        }
      }) {
  // A process gone before the first pass makes the child exit silently and this throw; child_'s
  // destructor still reaps it.
  if (child_.readLine() != "reading") throw std::runtime_error("state reader did not start");
}

// Groups and gid change before the uid, since once setuid gives up root the other calls are
// refused.
bool dropToUnprivilegedUser() {
  return ::geteuid() != 0 ||
         (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

}  // namespace test
