#include "platform/db/formats/ntx_lock_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace db {
namespace {

// Passes at most before the table is taken as unknown: a pass is begun again where the table
// changed too much between two of its reads.
constexpr int kPasses = 32;
// Whole passes that must all find no holder before a look says none.
constexpr int kLooksForNone = 3;
// Bytes asked for in one read: more than the system hands out at once (a page).
constexpr size_t kReadSize = 64 * 1024;
// A read that gives fewer bytes than this ended with the table, not with a full page.
constexpr size_t kShortRead = 3 * 1024;
// Records of the read before that a read begins with again; where the reads did not meet so
// (many locks came or went between them), all of them, then half a page more for each try.
constexpr size_t kOverlap = 8;
constexpr off_t kRewind = 2048;
// Reads of one pass at most (some megabytes of table).
constexpr int kReadsPerPass = 4096;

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

// Whether a line is a request waiting for the lock of the line before it ("<n>: -> ...").
bool waitsLine(std::string_view line) {
  std::array<std::string_view, 2> f;
  return fieldsOf(line, f) > 1 && f[1] == "->";
}

// A record of one read: where it begins in the read, and where its lock's line goes on after
// its number (its place in the table, which shifts as locks come and go) and how far.
struct Record {
  size_t at, lock, length;
};

// The whole records of a read, in order; `inside`: the read began inside the table, so its
// first line may be the end of another and is left out, with the waiting requests after it.
void recordsOf(std::string_view read, bool inside, std::vector<Record>& records) {
  records.clear();
  for (size_t at = 0; at < read.size();) {
    const size_t end = std::min(read.find('\n', at), read.size());
    const std::string_view line = read.substr(at, end - at);
    const size_t number = line.find(": ");
    if (!(inside && at == 0) && number != std::string_view::npos && !waitsLine(line))
      records.push_back({at, at + number + 2, line.size() - number - 2});
    at = end + 1;
  }
}

// Two reads of the table: the bytes, where they began, their records.
struct Read {
  std::string bytes;
  off_t from = 0;
  std::vector<Record> records;
  std::string_view lock(size_t record) const {
    return std::string_view(bytes).substr(records[record].lock, records[record].length);
  }
};

// Where two records of the last `overlap` of `before` in a row come again in `now` (the later
// of them): the latest such pair of `before`, at its first place in `now`; none when no pair
// does.
std::optional<size_t> meeting(const Read& before, const Read& now, size_t overlap) {
  const size_t count = before.records.size();
  for (size_t pair = count; pair-- > 1 && pair + overlap >= count;)
    for (size_t at = 1; at < now.records.size(); ++at)
      if (now.lock(at) == before.lock(pair) && now.lock(at - 1) == before.lock(pair - 1)) return at;
  return std::nullopt;
}

enum class Pass { Whole, Changed, Unreadable };

// One pass over the table into `table`. The system hands the table out a page a read, each
// page made under its lock; a lock that goes between two reads, ahead of where they have come,
// shifts the lines after it, so a read that went on where the last ended could skip a line.
// So each read begins again some records back (the system finds that place anew from the
// table's start) and goes on after the last two records of the read before that it gives again
// in a row: a lock held all through the pass comes after them, or was read already. Changed
// where the reads do not meet even from the table's start.
Pass readPass(int fd, std::string& table, Read& before, Read& now) {
  table.clear();
  before.bytes.clear();
  before.records.clear();
  before.from = 0;
  size_t overlap = kOverlap;
  off_t rewind = 0;
  for (int reads = 0; reads < kReadsPerPass; ++reads) {
    const bool first = reads == 0;
    const size_t count = before.records.size();
    const size_t back = count > overlap ? count - overlap : 0;  // some records back
    const off_t start =
        before.from + static_cast<off_t>(count > 0 ? before.records[back].at : 0) - rewind;
    now.from = start > 0 ? start - 1 : 0;  // the line end before it
    now.bytes.resize(kReadSize);
    ssize_t got = 0;
    do {
      got = ::pread(fd, now.bytes.data(), now.bytes.size(), now.from);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Pass::Unreadable;
    now.bytes.resize(static_cast<size_t>(got));
    recordsOf(now.bytes, now.from > 0, now.records);
    size_t next = 0;  // the first record not read before
    if (!first) {
      if (count < 2) return now.bytes == before.bytes ? Pass::Whole : Pass::Changed;
      const std::optional<size_t> met = meeting(before, now, overlap);
      if (!met && now.from == 0) return Pass::Changed;
      if (!met) {
        overlap = count;
        rewind += back == 0 ? kRewind : 0;
        continue;
      }
      overlap = kOverlap;
      rewind = 0;
      next = *met + 1;
      if (next == now.records.size())  // nothing after: the table's end, unless the page was full
        return now.bytes.size() < kShortRead ? Pass::Whole : Pass::Changed;
    }
    if (next < now.records.size())
      table.append(std::string_view(now.bytes).substr(now.records[next].at));
    std::swap(before, now);
  }
  return Pass::Changed;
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
    const bool waits = waitsLine(line);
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

namespace {

// One look: a whole pass, or unknown where every try found the table changed.
std::optional<OtherHolders> lookOnce(int fd, ino_t inode) {
  thread_local std::string table;  // their memory kept from look to look
  thread_local Read before, now;
  Pass pass = Pass::Changed;
  for (int tries = 0; pass == Pass::Changed && tries < kPasses; ++tries)
    pass = readPass(fd, table, before, now);
  if (pass != Pass::Whole) return std::nullopt;
  return othersIn(table, inode);
}

}  // namespace

OtherHolders othersOn(ino_t inode) {
  OtherHolders unknown;
  unknown.writing = true;  // it may be being written
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unknown;
  // A look that finds none is looked again: under a churn of other locks a rare pass still
  // misses a steady line, and "none" is the answer that lets a caller call a file damaged.
  std::optional<OtherHolders> holders;
  for (int looks = 0; looks < kLooksForNone; ++looks) {
    holders = lookOnce(fd, inode);
    if (!holders || holders->any()) break;
  }
  ::close(fd);
  return holders ? *holders : unknown;
}

std::string processName(pid_t pid) {
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  const std::string process = "process " + std::to_string(pid);
  return name.empty() ? process : name + " (" + process + ")";
}

}  // namespace db
