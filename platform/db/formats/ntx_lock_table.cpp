#include "platform/db/formats/ntx_lock_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <string>

namespace db {
namespace {

// Passes at most: a steady holder hides from a pass only when a lock ahead of its line goes
// between two of the pass's reads, just where the reads meet; it does not hide from this many.
constexpr int kPasses = 8;

// One pass: the table read to its end into `table`, whose memory serves pass after pass; false
// when it could not be read.
bool readWhole(std::string& table) {
  table.clear();
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      return got == 0;
    }
    table.append(chunk, static_cast<size_t>(got));
  }
}

void addHolder(OtherHolders& holders, pid_t pid) {
  if (std::find(holders.open.begin(), holders.open.end(), pid) == holders.open.end())
    holders.open.push_back(pid);
}

// The first fields of a line, split at blanks; the fields past them are left out.
template <size_t N>
size_t fieldsOf(std::string_view line, std::array<std::string_view, N>& fields) {
  size_t count = 0;
  for (size_t at = line.find_first_not_of(' '); at != std::string_view::npos && count < N;
       at = line.find_first_not_of(' ', at)) {
    const size_t end = std::min(line.find(' ', at), line.size());
    fields[count++] = line.substr(at, end - at);
    at = end;
  }
  return count;
}

}  // namespace

OtherHolders othersIn(std::string_view table, ino_t inode) {
  const std::string self = std::to_string(::getpid()), ours = ":" + std::to_string(inode);
  OtherHolders holders;
  while (!table.empty()) {
    const size_t end = std::min(table.find('\n'), table.size());
    const std::string_view line = table.substr(0, end);
    table.remove_prefix(std::min(end + 1, table.size()));
    std::array<std::string_view, 8> f;  // "<n>:" ["->"] kind advisory mode pid file ...
    const size_t count = fieldsOf(line, f);
    const bool waits = count > 1 && f[1] == "->";
    const size_t kind = waits ? 2 : 1;
    if (count < kind + 5) continue;
    const std::string_view mode = f[kind + 2], pid = f[kind + 3], file = f[kind + 4];
    if ((f[kind] != "FLOCK" && f[kind] != "POSIX") || pid == self || !file.ends_with(ours))
      continue;
    if (f[kind] == "POSIX" || waits || mode == "WRITE") holders.writing = true;
    addHolder(holders, static_cast<pid_t>(std::atol(std::string(pid).c_str())));
  }
  return holders;
}

OtherHolders othersOn(ino_t inode) {
  thread_local std::string now, last;  // two passes' tables, their memory kept
  OtherHolders seen;
  last.clear();
  for (int pass = 0; pass < kPasses; ++pass) {
    if (!readWhole(now)) {
      seen.writing = true;  // unknown: it may be being written
      return seen;
    }
    const OtherHolders found = othersIn(now, inode);
    for (const pid_t pid : found.open) addHolder(seen, pid);
    if (found.writing) {
      seen.writing = true;
      return seen;
    }
    if (pass > 0 && now == last) return seen;
    std::swap(now, last);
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
