/*
 * Starts and stops the FTP servers the tests talk to. FtpServer forks a Python script with a fresh
 * temporary home folder and reads the port it prints as its first line; stop or destruction
 * terminates the script and deletes the folder. Hostile options select a second script and are
 * passed on as its arguments. closedPort gives a loopback port nothing listens on, SilentServer
 * one that queues connections but never answers, and loggedLines reads a log as lines without
 * carriage returns.
 */
#include "tests/support/ftp_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test {
namespace {

const std::filesystem::path kSource = TAXSYNC_SOURCE_DIR;
const std::filesystem::path kScript = kSource / "scripts" / "ftp_server.py";
const std::filesystem::path kHostileScript =
    kSource / "tests" / "support" / "hostile_ftp_server.py";

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("FTP test server: " + what);
}

// Reads the first line the server prints (its port), waiting at most two minutes: a loaded
// machine may take long to start Python.
std::string readLine(int fd) {
  std::string line;
  char c = 0;
  while (line.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // A timeout, or end of input once the child exits, ends the loop with a partial or empty line,
    // which start turns into port 0 and a failure.
    if (poll(&p, 1, 120'000) <= 0 || read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

}  // namespace

FtpServer::FtpServer() : FtpServer("loopback-only") {}

FtpServer::FtpServer(std::string password) : password_(std::move(password)) {
  start({});
}

FtpServer::FtpServer(std::vector<std::string> hostile) : password_("loopback-only") {
  start(hostile);
}

void FtpServer::start(std::vector<std::string> hostile) {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is passed.
  std::string folder = (std::filesystem::temp_directory_path() / "ftp-test-XXXXXX").string();
  if (!mkdtemp(folder.data())) fail("cannot make a home folder");
  root_ = folder;

  int out[2];
  if (pipe(out) != 0) fail("no pipe");
  // execve gives the child only these variables, not the test's environment.
  std::vector<std::string> env = {"FTP_SERVER_PASSWORD=" + password_, "PYTHONDONTWRITEBYTECODE=1",
                                  "LC_ALL=C.UTF-8"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string python = "/usr/bin/python3", home = root_.string();
  std::string script = (hostile.empty() ? kScript : kHostileScript).string();
  // These pointers point into locals of this frame, which outlive the execve call.
  std::vector<char*> argv = {python.data(), script.data(), home.data(), user_.data()};
  for (auto& option : hostile) argv.push_back(option.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when exec fails; _exit leaves the parent's buffers and exit handlers alone, and
    // the closed pipe then gives the parent an empty line.
    _exit(127);
  }
  // Closing the parent's write end lets the read see end of input as soon as the child dies,
  // instead of waiting out the two minutes.
  close(out[1]);
  const std::string line = pid_ > 0 ? readLine(out[0]) : "";
  close(out[0]);
  // atoi stops at the newline, and an empty line or a failed fork gives 0.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    // The constructor is about to throw, so the destructor will not run; the child and the folder
    // are cleared here instead.
    stop();
    fail("did not start within two minutes, or printed no port (" + script + ")");
  }
}

FtpServer::~FtpServer() {
  stop();
}

void FtpServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Setting pid_ to -1 after reaping the child makes a second stop skip the kill.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::error_code ec;
  // Only the home folder regains owner access, so remove_all can at least enter it. Errors from
  // both calls go to ec and are ignored.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

int closedPort() {
  // Binding to port 0 lets the kernel pick a free port. The socket never listens and is then
  // closed, so nothing answers there; a failed bind or lookup returns 0.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

SilentServer::SilentServer() : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The kernel completes the connections it queues; nobody accepts or answers them.
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(socket_, 8) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(socket_);
    fail("cannot listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  close(socket_);
}

std::vector<std::string> loggedLines(const std::filesystem::path& log) {
  std::vector<std::string> lines;
  std::ifstream text(log, std::ios::binary);
  for (std::string line; std::getline(text, line);)
    lines.push_back(line.substr(0, line.find('\r')));
  return lines;
}

}  // namespace test
