/*
 * Runs vsftpd as a child process for one test. The constructor makes a temporary folder holding an
 * empty chroot folder and the account's root, takes a loopback port nothing listens on, and writes
 * a config made of base lines plus the given settings. It then forks and execs vsftpd and polls
 * the port until a connect succeeds. stop() kills the process group, detaches the tmpfs mounts
 * smallDiskFolder made, and removes the folder. The log readers parse vsftpd.log, which the config
 * places in that folder.
 */
#include "tests/support/vsftpd_server.h"

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/ftp_server.h"

namespace test {
namespace {

const char* const kVsftpd = "/usr/sbin/vsftpd";

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("vsftpd test server: " + what);
}

bool accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

VsftpdServer::VsftpdServer(std::vector<std::string> settings, int64_t fileSizeLimit) {
  std::string folder = (std::filesystem::temp_directory_path() / "vsftpd-test-XXXXXX").string();
  if (!mkdtemp(folder.data())) fail("cannot make a folder");
  folder_ = folder;
  std::filesystem::create_directory(folder_ / "empty");
  std::filesystem::create_directory(root());  // root's, not the account's: vsftpd wants it so
  port_ = closedPort();
  const std::string conf = (folder_ / "vsftpd.conf").string();
  {
    std::ofstream out(conf);
    out << "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=127.0.0.1\n"
        << "listen_port=" << port_ << "\n"
        << "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nwrite_enable=YES\n"
        << "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
        << "anon_world_readable_only=NO\nanon_umask=022\n"
        << "anon_root=" << root().string() << "\n"
        << "secure_chroot_dir=" << (folder_ / "empty").string() << "\n"
        << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nutf8_filesystem=YES\n"
        << "xferlog_enable=YES\nlog_ftp_protocol=YES\n"
        << "vsftpd_log_file=" << (folder_ / "vsftpd.log").string() << "\n";
    // The caller's settings are appended after the base lines, one per line.
    for (const auto& line : settings) out << line << "\n";
  }
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
    // A process group of its own lets kill(-pid_) in stop reach the session processes vsftpd
    // forks.
    setpgid(0, 0);                     // its sessions go with it
    if (fileSizeLimit > 0) {
      // A write past the limit fails (EFBIG) instead of ending the session's process.
      signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limit are both set, so the server process cannot raise the limit again.
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl(kVsftpd, kVsftpd, conf.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the destructors and atexit handlers of the copied
    // test process.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // pid_ of -1 means fork failed. Otherwise this polls every 50 ms for up to two minutes.
  while (pid_ > 0 && !accepts(port_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // One last probe after the deadline. stop() runs before the throw because a constructor that
  // throws gets no destructor call, so the process and folder would otherwise stay behind.
  if (pid_ <= 0 || !accepts(port_)) {
    stop();
    fail("did not take connections on port " + std::to_string(port_) + " within two minutes");
  }
}

VsftpdServer::~VsftpdServer() {
  stop();
}

void VsftpdServer::stop() {
  if (pid_ > 0) {
    // The negative pid signals the whole group, then the leader itself; waitpid reaps it, and
    // setting pid_ to -1 keeps a second stop() from signalling again.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // MNT_DETACH detaches even a busy mount, so remove_all afterwards deletes the plain folders
  // beneath.
  for (const auto& mount : mounts_) umount2(mount.c_str(), MNT_DETACH);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::filesystem::path VsftpdServer::writableFolder(const std::string& name) const {
  const std::filesystem::path path = root() / name;
  std::filesystem::create_directories(path);
  // chown needs the ftp account's ids; a missing account or a refused chown (no root) throws.
  const passwd* ftp = getpwnam("ftp");
  if (!ftp || chown(path.c_str(), ftp->pw_uid, ftp->pw_gid) != 0)
    fail("cannot give " + path.string() + " to the ftp account");
  return path;
}

void VsftpdServer::writeOwnFile(const std::filesystem::path& file,
                                const std::string& content) const {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  const passwd* ftp = getpwnam("ftp");
  if (!ftp || chown(file.c_str(), ftp->pw_uid, ftp->pw_gid) != 0)
    fail("cannot give " + file.string() + " to the ftp account");
}

bool VsftpdServer::smallDiskFolder(const std::string& name, int64_t bytes) {
  const std::filesystem::path path = root() / name;
  std::filesystem::create_directories(path);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  // tmpfs is sized in bytes: 1048576 gives a 1 MiB disk. Mount failure returns false without
  // throwing.
  if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  // The mount is recorded before writableFolder runs, so stop unmounts it even if handing it to
  // the account throws.
  mounts_.push_back(path);
  writableFolder(name);
  return true;
}

std::string VsftpdServer::log() const {
  return readText(folder_ / "vsftpd.log");
}

int VsftpdServer::logins() const {
  const std::string text = log();
  int count = 0;
  // Each match adds one, and the search resumes one character past it.
  for (std::size_t at = 0; (at = text.find("OK LOGIN", at)) != std::string::npos; ++at) ++count;
  return count;
}

std::vector<std::string> VsftpdServer::commands() const {
  std::vector<std::string> found;
  std::istringstream lines(log());
  // Only lines carrying this mark are commands; the rest of the line, minus its closing quote, is
  // the command text.
  const std::string mark = "FTP command: Client \"127.0.0.1\", \"";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    std::string command = line.substr(at + mark.size());
    if (command.ends_with('"')) command.pop_back();
    found.push_back(command);
  }
  return found;
}

bool VsftpdServer::logged(const std::string& text, std::chrono::milliseconds bound) const {
  // The log is read afresh every 10 ms until the bound runs out. The check after the loop covers a
  // zero bound, which skips the loop entirely.
  for (const auto deadline = std::chrono::steady_clock::now() + bound;
       std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(10)))
    if (log().find(text) != std::string::npos) return true;
  return log().find(text) != std::string::npos;
}

}  // namespace test
