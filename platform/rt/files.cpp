/*
 * Windows-style file functions over POSIX and std::filesystem, with every name passed through
 * hostPath before it reaches the system. Directory splits a pattern with splitLast, lists the host
 * folder, filters each name in its code-page form with wildcardMatch, builds rows with makeEntry
 * and sorts them. File reuses Directory when the last part holds wildcards. FOpen pairs open(2)
 * with a non-blocking flock and records sharing violations in NetErr(), which OpenWithRetry reads
 * to decide whether to try again.
 */
#include "platform/rt/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/rt/code_page.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/paths.h"
#include "platform/rt/symbol.h"

namespace rt {
namespace fs = std::filesystem;

namespace {

bool hasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

// Splits a pattern into its folder part (with the separator) and its last part.
std::pair<std::string_view, std::string_view> splitLast(std::string_view name) {
  std::size_t slash = name.find_last_of("\\/");
  // A drive with no separator splits after the colon: "C:*.DBF" gives "C:" and "*.DBF".
  if (slash == name.npos && name.size() >= 2 && name[1] == ':') slash = 1;
  std::size_t split = slash == name.npos ? 0 : slash + 1;
  return {name.substr(0, split), name.substr(split)};
}

char fold(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

DirEntry makeEntry(const fs::directory_entry& entry, bool folder) {
  DirEntry row;
  row.hostName = entry.path().filename().string();
  row.name = utf8ToAnsi(row.hostName);
  row.attributes = folder ? "D" : "A";
  struct stat st {};
  // When stat fails, the row keeps only its names and attributes, with size 0, a default date and
  // an empty time.
  if (::stat(entry.path().c_str(), &st) != 0) return row;
  if (!folder) row.size = static_cast<std::uintmax_t>(st.st_size);
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  row.date = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  row.time = time;
  return row;
}

}  // namespace

bool isPlainFileName(std::string_view name) {
  // An empty name also fails here, because find_first_not_of gives npos for it.
  if (name.find_first_not_of(' ') == std::string_view::npos || name == "." || name == "..")
    return false;
  if (name.find_first_of("\\/:") != std::string_view::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // This shortcut also matches names without a dot, such as "README", which the loop below would
  // refuse.
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = pattern.npos, starN = 0;
  // The loop backtracks on a mismatch by letting the last '*' take one more name character. For
  // "a*c" against "abbc", 'a' matches, then '*' is recorded, and 'c' fails against both 'b's
  // before matching the final 'c', which is true.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != pattern.npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<DirEntry> Directory(std::string_view pattern, std::string_view attributes) {
  auto [folder, last] = splitLast(pattern);
  // An empty last part, as in "C:\Taxes\", lists every entry.
  std::string namePattern = last.empty() ? "*.*" : std::string(last);
  bool withFolders = attributes.find_first_of("dD") != attributes.npos;
  fs::path host = folder.empty() ? fs::path(".") : hostPath(folder);
  std::vector<DirEntry> rows;
  std::error_code ec;
  // The error_code forms never throw: a missing folder sets ec at construction and gives no rows,
  // and a later error ends the listing.
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statEc;
    auto status = it->status(statEc);
    // status follows links, so a dangling link does not exist and is skipped.
    if (statEc || !fs::exists(status)) continue;
    bool isFolder = fs::is_directory(status);
    if (isFolder && !withFolders) continue;
    if (!wildcardMatch(namePattern, utf8ToAnsi(it->path().filename().string()))) continue;
    rows.push_back(makeEntry(*it, isFolder));
  }
  std::sort(rows.begin(), rows.end(), [](const DirEntry& a, const DirEntry& b) {
    // std::sort is not stable, so names that differ only in case come in no set order.
    return upperAscii(a.name) < upperAscii(b.name);
  });
  return rows;
}

bool File(std::string_view name) {
  // An empty name has an empty last part, so it reaches the empty check and gives false.
  if (hasWildcards(splitLast(name).second)) return !Directory(name).empty();
  if (name.empty()) return false;
  std::error_code ec;
  auto status = fs::status(hostPath(name), ec);
  return fs::exists(status) && !fs::is_directory(status);
}

bool FErase(std::string_view name) {
  // unlink removes no folders, so a folder name gives false.
  return !name.empty() && ::unlink(hostPath(name).c_str()) == 0;
}

bool FRename(std::string_view from, std::string_view to) {
  fs::path source = hostPath(from), target = hostPath(to);
  // RENAME_NOREPLACE makes renameat2 fail with EEXIST when the target exists.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // File systems without the no-replace flag: check, then rename.
  std::error_code ec;
  // symlink_status counts even a dangling link at the target as existing.
  return errno == EINVAL && !fs::exists(fs::symlink_status(target, ec)) &&
         ::rename(source.c_str(), target.c_str()) == 0;
}

int DirMake(std::string_view folder) {
  return ::mkdir(hostPath(folder).c_str(), 0777) == 0 ? 0 : errno;
}

int DirChange(std::string_view folder) {
  return ::chdir(hostPath(folder).c_str()) == 0 ? 0 : errno;
}

std::string MemoRead(std::string_view name) {
  std::ifstream in(hostPath(name), std::ios::binary);
  try {
    // A file that cannot be opened gives end of file at once, so the result is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {  // a read that fails, as on a folder
    return "";
  }
}

bool MemoWrit(std::string_view name, std::string_view text) {
  std::ofstream out(hostPath(name), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing before the check makes a failed flush count as a failure.
  out.close();
  return !out.fail();
}

bool FileCopy(std::string_view from, std::string_view to) {
  std::error_code ec;
  return fs::copy_file(hostPath(from), hostPath(to), fs::copy_options::overwrite_existing, ec);
}

void refuseWritesPastTheSizeLimit() {
  // With SIGXFSZ ignored, write returns EFBIG instead of the process ending.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool isSharingViolation(int osCode) {
  return osCode == EAGAIN || osCode == EWOULDBLOCK || osCode == EBUSY || osCode == ETXTBSY;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The descriptor held before is closed first, so it is not leaked when another is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() {
  return std::exchange(fd_, -1);
}

FileHandle FOpen(std::string_view name, int flags, Share share) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec; a created file gets 0666 less
  // the umask.
  FileHandle handle(::open(hostPath(name).c_str(), flags | O_CLOEXEC, 0666));
  const int mark = share == Share::Exclusive ? LOCK_EX : LOCK_SH;
  // LOCK_NB makes flock fail at once with EWOULDBLOCK when another process holds a lock that
  // conflicts.
  if (handle.valid() && share != Share::DenyNone && ::flock(handle.fd(), mark | LOCK_NB) != 0) {
    // close in the handle's reset may change errno, so the flock error is saved and put back.
    int error = errno;
    handle = FileHandle();
    errno = error;
  }
  int error = handle.valid() ? 0 : errno;
  // NetErr is set only for a sharing violation; any other outcome, success included, clears it.
  NetErr(!handle.valid() && isSharingViolation(error));
  errno = error;
  return handle;
}

FileHandle OpenWithRetry(std::string_view name, int flags, Share share, int attempts,
                         std::chrono::milliseconds pause) {
  for (int attempt = 1;; ++attempt) {
    FileHandle handle = FOpen(name, flags, share);
    // With attempts 10 and pause 1 ms, a file held elsewhere costs at most 10 opens and 9 sleeps;
    // any other failure returns at once.
    if (handle.valid() || !NetErr() || attempt >= attempts) return handle;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace rt
