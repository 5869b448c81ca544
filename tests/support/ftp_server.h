#pragma once
// A real FTP server on 127.0.0.1 for one test: one user with a password, a fresh home folder
// on disk, passive data ports on loopback. Started by the constructor (which returns once the
// server accepts connections), stopped and its folder removed by the destructor.
//
//   test::FtpServer server;
//   std::filesystem::create_directory(server.root() / "Vorna");
//   ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port());

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test {

class FtpServer {
 public:
  FtpServer();
  // The user logs in with this password (which may be empty).
  explicit FtpServer(std::string password);
  // A server that misbehaves as tests/support/hostile_ftp_server.py lists
  // ("long-line", "endless=Easton.zip", "trickle", "no-replace", "short=Easton.zip",
  // "no-utf8", "raw-names", "slow=big.bin", "dot-folders", "line=...", "no-epsv",
  // "drop=Easton.zip", "long=Easton.zip", "reply=LIST:421 Service not available",
  // "unreadable=Easton.zip.tmp", "pasv-address=192.0.2.1").
  explicit FtpServer(std::vector<std::string> hostile);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The user's home folder on disk ("/" on the server).
  const std::filesystem::path& root() const { return root_; }

 private:
  void start(std::vector<std::string> hostile);
  void stop();

  std::string host_ = "127.0.0.1";
  std::string user_ = "clerk";
  std::string password_;
  std::filesystem::path root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A loopback port on which nothing listens (for refused connections).
int closedPort();

// A loopback port that takes connections and never says a word, as a server that hangs:
// connecting to it waits for a greeting that does not come. Closed by the destructor.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// The control lines a server option "log=<file>" wrote, line ends dropped.
std::vector<std::string> loggedLines(const std::filesystem::path& log);

}  // namespace test
