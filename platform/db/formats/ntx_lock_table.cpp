#include "platform/db/formats/ntx_lock_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

bool othersHoldIn(const std::string& table, ino_t inode) {
  const std::string self = std::to_string(::getpid()), ours = std::to_string(inode);
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;  // a waiter
    fields >> advisory >> mode >> pid >> file;
    if ((kind == "FLOCK" || kind == "POSIX") && pid != self &&
        file.substr(file.rfind(':') + 1) == ours)
      return true;
  }
  return false;
}

bool othersMayHold(ino_t inode) {
  // A holder in any pass holds it (a pass may miss a line, never invent one); none where two
  // passes in a row agree, or where no pass of kPasses shows one.
  std::optional<std::string> last;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::optional<std::string> now = readWhole();
    if (!now) return true;  // unknown: it may be being written
    const bool held = othersHoldIn(*now, inode);
    if (held || now == last) return held;
    last = std::move(now);
  }
  return false;
}

}  // namespace db
