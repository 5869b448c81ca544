#include "platform/db/formats/ntx_lock_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace db {
namespace {

// Passes at most: a steady holder hides from a pass only when a lock ahead of its line goes
// between two of the pass's reads, just where the reads meet; it does not hide from this many.
constexpr int kPasses = 8;

// One pass: the table read to its end, page by page; nullopt when it could not be read.
std::optional<std::string> readWhole() {
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string table;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      if (got < 0) return std::nullopt;
      return table;
    }
    table.append(chunk, static_cast<size_t>(got));
  }
}

void addHolder(OtherHolders& holders, pid_t pid) {
  if (std::find(holders.open.begin(), holders.open.end(), pid) == holders.open.end())
    holders.open.push_back(pid);
}

}  // namespace

OtherHolders othersIn(const std::string& table, ino_t inode) {
  const std::string self = std::to_string(::getpid()), ours = std::to_string(inode);
  OtherHolders holders;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    fields >> number >> kind;
    const bool waits = kind == "->";
    if (waits) fields >> kind;
    fields >> advisory >> mode >> pid >> file;
    if ((kind != "FLOCK" && kind != "POSIX") || pid == self ||
        file.substr(file.rfind(':') + 1) != ours)
      continue;
    if (kind == "POSIX" || waits || mode == "WRITE") holders.writing = true;
    addHolder(holders, static_cast<pid_t>(std::atol(pid.c_str())));
  }
  return holders;
}

OtherHolders othersOn(ino_t inode) {
  OtherHolders seen;
  std::optional<std::string> last;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::optional<std::string> now = readWhole();
    if (!now) {
      seen.writing = true;  // unknown: it may be being written
      return seen;
    }
    const OtherHolders found = othersIn(*now, inode);
    for (const pid_t pid : found.open) addHolder(seen, pid);
    if (found.writing) {
      seen.writing = true;
      return seen;
    }
    if (now == last) return seen;
    last = std::move(now);
  }
  return seen;
}

std::string processName(pid_t pid) {
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  const std::string process = "process " + std::to_string(pid);
  return name.empty() ? process : name + " (" + process + ")";
}

}  // namespace db
