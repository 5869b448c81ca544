#pragma once
// vsftpd on 127.0.0.1 for one test, set up as a provider may set it up: an anonymous,
// chrooted account whose root the account cannot write, with upload folders it can
// (writableFolder), UTF-8 names, its own config file and log in a fresh temp folder. Settings
// are lines of vsftpd.conf added to the base ones ("cmds_denied=DELE", "anon_max_rate=1000000",
// "idle_session_timeout=3", "dirlist_enable=NO", "max_per_ip=1"). A file size limit makes every
// store past it fail as on a full disk ("451 Failure writing to local file."). Started by the
// constructor (which returns once the server accepts connections), stopped with every session and
// its folder removed by the destructor. Needs root, as vsftpd does.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

class VsftpdServer {
 public:
  explicit VsftpdServer(std::vector<std::string> settings = {}, int64_t fileSizeLimit = 0);
  ~VsftpdServer();
  VsftpdServer(const VsftpdServer&) = delete;
  VsftpdServer& operator=(const VsftpdServer&) = delete;

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The account's root on disk ("/" on the server).
  std::filesystem::path root() const { return folder_ / "root"; }
  // Makes a folder below the root that the account may write ("Vorna").
  std::filesystem::path writableFolder(const std::string& name) const;
  // Writes a file below the root as the account's own (an archive it uploaded before).
  void writeOwnFile(const std::filesystem::path& file, const std::string& content) const;
  // The same on a disk of its own of this size (a tmpfs, unmounted by the destructor); false
  // where the system refuses the mount (not root, a container without it).
  bool smallDiskFolder(const std::string& name, int64_t bytes);

  // The server's log: every command and reply, each login.
  std::string log() const;
  int logins() const;
  // The commands the clients sent ("DELE /Vorna/a.zip.tmp"), in order.
  std::vector<std::string> commands() const;
  // Waits until the log holds the text (a reply the server sent: "421 Timeout."), within the
  // bound: whether it came.
  bool logged(const std::string& text,
              std::chrono::milliseconds bound = std::chrono::minutes(2)) const;

 private:
  void stop();

  std::string host_ = "127.0.0.1";
  std::string user_ = "anonymous";
  std::string password_;
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::vector<std::filesystem::path> mounts_;
};

}  // namespace test
