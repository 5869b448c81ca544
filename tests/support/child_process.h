#pragma once
// Another process beside a test, joined to it by two pipes: a copy of the test process that
// runs a function, or another program whose standard input and output are the pipes. The test
// sends lines and reads the child's; closing the child's input tells it to end. When the object
// goes it closes that input, waits up to ten seconds for the child to end, then kills it.
//
//   test::ChildProcess other([&](test::ChildProcess::Link& test) {
//     db::DbServer table(file, true);
//     test.send(table.RLock(1) ? "held" : "refused");
//     test.waitForEnd();  // the lock stays until the test lets go
//     return 0;
//   });
//   ASSERT_EQ(other.readLine(), "held");

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class ChildProcess {
 public:
  // The child's ends of the pipes, for a function run in a copy of the test process.
  class Link {
   public:
    // Sends a line to the test.
    void send(std::string_view line);
    // Returns when the test closes the child's input (or ends).
    void waitForEnd();

   private:
    friend class ChildProcess;
    Link(int input, int output) : input_(input), output_(output) {}
    int input_;
    int output_;
  };

  // Runs body in a copy of this process, which never returns into the test: body's result is
  // the child's exit code, 3 when it throws.
  explicit ChildProcess(const std::function<int(Link&)>& body);
  // Starts a program with the arguments.
  explicit ChildProcess(const std::string& program, const std::vector<std::string>& arguments = {});
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();

  // Sends one line to the child; false when it could not be written.
  bool send(std::string_view line);
  // The child's next line; none when the child has ended or said nothing within `wait`.
  std::optional<std::string> readLine(std::chrono::milliseconds wait = std::chrono::minutes(1));
  // Closes the child's input and waits for the child to end: its exit code, -1 when a signal
  // ended it.
  int finish();
  // Ends the child at once.
  void kill();
  pid_t pid() const { return pid_; }

 private:
  void closeInput();
  // Waits for the child's end, at most `bound` when given; false when it is still running.
  bool reap(std::optional<std::chrono::milliseconds> bound = std::nullopt);

  pid_t pid_ = -1;
  int input_ = -1;   // the child's input, written here
  int output_ = -1;  // the child's output, read here
  std::string pending_;
  int exitCode_ = -1;
};

// For a child process: goes on as a user whom no file's owner bits or group let in (uid and gid
// 65534) where the process runs as root, whom a file's mode never keeps from reading. False
// when that could not be done.
bool dropToUnprivilegedUser();

// Another process that takes something (a lock, an open) and keeps it until release() or until
// the object goes: what `take` takes must outlive it (the process ends without unwinding).
class HoldingProcess {
 public:
  explicit HoldingProcess(const std::function<bool()>& take);
  // Whether it took what it was to take.
  bool held() const { return held_; }
  // Lets go: the other process ends.
  void release();

 private:
  ChildProcess child_;
  bool held_;
};

// Another process that reads a process's state in /proc (as ps, top or a desktop monitor do)
// over and over until that process is gone. Such a reader keeps the process's memory, and the
// files its mappings hold, some milliseconds past its end. Returns once the first pass is made.
class StateReader {
 public:
  explicit StateReader(pid_t pid);

 private:
  ChildProcess child_;
};

}  // namespace test
