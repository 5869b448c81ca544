/*
 * Wraps a file descriptor with positioned reads and writes, whole-file flock marks and
 * open-file-description byte-range locks. The open functions first check that the file is regular.
 * openShared and create then take a mark, and a refused mark raises EG_SHARED. The mark is taken
 * on a second description of the same file, so it never collides with the range locks on the main
 * one. Waits on another user's lock go through retryWithin, which polls with growing pauses until
 * a bound: lockWaitBound for range locks, kMarkWait for marks. RangeLock ties one granted range
 * lock to a guard's lifetime.
 */
#include "platform/db/write_path/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/write_path/storage.h"
#include "platform/rt/error.h"

namespace db {
namespace {

// Kept in milliseconds and read or swapped atomically, so any thread may change the bound while
// others wait under it.
std::atomic<int64_t> lockWaitBound{2000};

[[noreturn]] void raiseIo(int genCode, const char* operation, const std::string& path) {
  throw rt::RuntimeError(rt::osError(genCode, "DBFNTX", operation, path));
}

[[noreturn]] void raiseInUse(const char* operation, bool shared, const std::string& path) {
  rt::raise(rt::EG_SHARED, "DBFNTX", operation,
            shared ? "File is open exclusively elsewhere" : "File is in use elsewhere", path);
}

struct flock rangeOf(short type, uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  // A length of 0 covers everything from l_start to the end of the file, however far it grows.
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return fl;
}

}  // namespace

std::chrono::milliseconds LockWaitBound() {
  return std::chrono::milliseconds(lockWaitBound.load());
}

std::chrono::milliseconds SetLockWaitBound(std::chrono::milliseconds bound) {
  return std::chrono::milliseconds(lockWaitBound.exchange(bound.count()));
}

FileIo::FileIo(FileIo&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      markFd_(std::exchange(other.markFd_, -1)),
      path_(std::move(other.path_)) {}

FileIo& FileIo::operator=(FileIo&& other) noexcept {
  if (this != &other) {
    // This object's own descriptors are closed first so they don't leak; other's are then taken
    // and set to -1, so its destructor closes nothing.
    close();
    fd_ = std::exchange(other.fd_, -1);
    markFd_ = std::exchange(other.markFd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileIo::~FileIo() {
  close();
}

namespace {

// Opens without waiting on a FIFO or a device, and keeps only regular files.
int openRegular(const std::filesystem::path& path, int flags, int genCode) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; it is cleared again below
  // once the file is known to be regular.
  int fd = storage().open(path, flags | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) raiseIo(genCode, "open", path.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    storage().close(fd);
    rt::Error error = rt::makeError(genCode, "DBFNTX", "open", "Not a regular file", path.string());
    // When fstat itself failed, st stays zeroed, so S_ISDIR is false and the code is EINVAL.
    error.osCode = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    throw rt::RuntimeError(error);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

FileIo FileIo::open(const std::filesystem::path& path, bool readOnly) {
  return FileIo(openRegular(path, readOnly ? O_RDONLY : O_RDWR, rt::EG_OPEN), path.string());
}

FileIo FileIo::openOwn(const std::filesystem::path& path) {
  return FileIo(openRegular(path, O_RDONLY | O_NOFOLLOW, rt::EG_OPEN), path.string());
}

FileIo FileIo::openShared(const std::filesystem::path& path, bool shared, bool readOnly) {
  FileIo file = open(path, readOnly);
  // A shared open takes a shared mark and an exclusive open an exclusive one; on refusal, file's
  // destructor closes the descriptor before the error leaves.
  if (!file.mark(!shared)) raiseInUse("open", shared, path.string());
  return file;
}

FileIo FileIo::create(const std::filesystem::path& path) {
  int fd = storage().open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) raiseIo(rt::EG_CREATE, "create", path.string());
  FileIo file(fd, path.string());
  // The file is emptied only after the exclusive mark is granted, so a file another user has open
  // is never truncated under them.
  if (!file.mark(true)) raiseInUse("create", false, path.string());
  if (storage().ftruncate(fd, 0) != 0) raiseIo(rt::EG_CREATE, "create", path.string());
  return file;
}

FileIo FileIo::createNew(const std::filesystem::path& path) {
  // O_EXCL fails when the name already exists; unlike create, no mark is taken.
  int fd = storage().open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) raiseIo(rt::EG_CREATE, "create", path.string());
  return FileIo(fd, path.string());
}

bool FileIo::mark(bool exclusive) {
  if (markFd_ < 0) {  // the same file opened again, whatever its name names by now
    const int mode = ::fcntl(fd_, F_GETFL) & O_ACCMODE;
    // Opening the /proc/self/fd entry gives a new description of the same open file with the same
    // access mode, so flock on it is separate from the range locks on fd_.
    markFd_ = storage().open("/proc/self/fd/" + std::to_string(fd_), mode | O_CLOEXEC, 0);
    if (markFd_ < 0) raiseIo(rt::EG_OPEN, "open", path_);
  }
  // With kMarkWait at 50 ms, a refused mark is tried again after pauses of 200, 400, 800 µs and so
  // on, doubling up to the deadline.
  return retryWithin(kMarkWait, [&] {
    while (::flock(markFd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A conflicting mark ends this attempt with false so it can be retried; any other error
      // raises at once.
      if (errno == EWOULDBLOCK) return false;
      raiseIo(rt::EG_SHARED, "flock", path_);
    }
    return true;
  });
}

uint64_t FileIo::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) raiseIo(rt::EG_READ, "fstat", path_);
  return static_cast<uint64_t>(st.st_size);
}

size_t FileIo::readAt(uint64_t offset, void* data, size_t size) const {
  size_t done = 0;
  while (done < size) {
    ssize_t n = storage().pread(fd_, static_cast<char*>(data) + done, size - done,
                                static_cast<off_t>(offset + done));
    if (n < 0) raiseIo(rt::EG_READ, "read", path_);
    // A zero return is the end of the file: reading 20 bytes at offset 90 of a 100-byte file
    // returns 10.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void FileIo::writeAt(uint64_t offset, const void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = storage().pwrite(fd_, static_cast<const char*>(data) + done, size - done,
                                 static_cast<off_t>(offset + done));
    // A zero return for a non-empty remainder would loop forever, so it raises like an error.
    if (n <= 0) raiseIo(rt::EG_WRITE, "write", path_);
    done += static_cast<size_t>(n);
  }
}

void FileIo::writeAt(uint64_t offset, std::span<const iovec> pieces) {
  std::vector<iovec> rest;  // the pieces a short write left, copied only then
  while (!pieces.empty()) {
    // pwritev takes at most IOV_MAX pieces per call; the loop carries on with the pieces not yet
    // written.
    const int count = static_cast<int>(std::min<size_t>(pieces.size(), IOV_MAX));
    ssize_t n = storage().pwritev(fd_, pieces.data(), count, static_cast<off_t>(offset));
    if (n < 0 || (n == 0 && pieces[0].iov_len > 0)) raiseIo(rt::EG_WRITE, "write", path_);
    offset += static_cast<uint64_t>(n);
    size_t left = static_cast<size_t>(n);
    size_t first = 0;  // past the pieces written whole
    // Example: pieces of 10 and 20 bytes with n = 15 skip the first piece (left 5, first 1), then
    // trim the second to its last 15 bytes.
    for (; first < pieces.size() && left >= pieces[first].iov_len; ++first)
      left -= pieces[first].iov_len;
    if (left == 0) {
      pieces = pieces.subspan(first);
      continue;
    }
    // cut is copied before rest is replaced, because pieces may still point into rest's buffer.
    std::vector<iovec> cut(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end());
    cut[0].iov_base = static_cast<char*>(cut[0].iov_base) + left;
    cut[0].iov_len -= left;
    rest = std::move(cut);
    pieces = rest;
  }
}

void FileIo::sync() {
  if (storage().fdatasync(fd_) != 0) raiseIo(rt::EG_WRITE, "sync", path_);
}

void FileIo::truncate(uint64_t size) {
  if (storage().ftruncate(fd_, static_cast<off_t>(size)) != 0)
    raiseIo(rt::EG_WRITE, "truncate", path_);
}

bool FileIo::lock(uint64_t offset, uint64_t length, bool exclusive) {
  struct flock fl = rangeOf(exclusive ? F_WRLCK : F_RDLCK, offset, length);
  // OFD locks belong to the open file description, so two FileIo objects on one file conflict even
  // within one process.
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    // EAGAIN or EACCES means another holder's lock conflicts.
    if (errno == EAGAIN || errno == EACCES) return false;
    raiseIo(rt::EG_LOCK, "lock", path_);
  }
  return true;
}

bool retryWithinBound(const std::function<bool()>& attempt) {
  return retryWithin(LockWaitBound(), attempt);
}

bool retryWithin(std::chrono::milliseconds bound, const std::function<bool()>& attempt) {
  // The first attempt runs before any clock is read, so a zero bound still tries once.
  if (attempt()) return true;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto pause = std::chrono::microseconds(200);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(
        std::min<std::chrono::nanoseconds>(pause, deadline - std::chrono::steady_clock::now()));
    if (attempt()) return true;
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
  return false;
}

void raiseLocked(const char* operation, const std::string& what, const std::string& file,
                 bool canDefault) {
  rt::Error e =
      rt::makeError(rt::EG_LOCK, "DBFNTX", operation, what + " is locked by another user", file);
  // Marked as retryable so the caller may offer to try the locked operation again.
  e.canRetry = true;
  e.canDefault = canDefault;
  rt::raise(e);
}

bool FileIo::lockWithin(uint64_t offset, uint64_t length, bool exclusive) {
  return retryWithinBound([&] { return lock(offset, length, exclusive); });
}

void FileIo::unlock(uint64_t offset, uint64_t length) {
  struct flock fl = rangeOf(F_UNLCK, offset, length);
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

std::optional<FileIo::Range> FileIo::heldElsewhere(uint64_t offset, uint64_t length) const {
  struct flock fl = rangeOf(F_WRLCK, offset, length);
  // F_OFD_GETLK overwrites fl with the first conflicting lock, or sets l_type to F_UNLCK when
  // there is none; a failing call is also reported as free.
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return std::nullopt;
  return Range{static_cast<uint64_t>(fl.l_start), static_cast<uint64_t>(fl.l_len)};
}

RangeLock::RangeLock(FileIo& file, uint64_t offset, uint64_t length, bool wait)
    : offset_(offset), length_(length) {
  // file_ stays null when the lock is refused, so held() is false and release() unlocks nothing.
  if (wait ? file.lockWithin(offset, length) : file.lock(offset, length)) file_ = &file;
}

RangeLock::RangeLock(RangeLock&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), offset_(other.offset_), length_(other.length_) {}

RangeLock& RangeLock::operator=(RangeLock&& other) noexcept {
  if (this != &other) {
    release();
    file_ = std::exchange(other.file_, nullptr);
    offset_ = other.offset_;
    length_ = other.length_;
  }
  return *this;
}

void RangeLock::release() {
  // file_ is cleared before unlocking, so a second release() or the destructor does nothing.
  if (file_) std::exchange(file_, nullptr)->unlock(offset_, length_);
}

void syncFolder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent folder, which stands for the working folder.
  const std::filesystem::path named = folder.empty() ? "." : folder;  // a bare file name's
  if (storage().syncFolder(named) != 0) raiseIo(rt::EG_WRITE, "sync", named.string());
}

void FileIo::close() {
  if (fd_ >= 0) storage().close(fd_);
  if (markFd_ >= 0) storage().close(markFd_);
  // Both descriptors are reset, so a later close() or the destructor closes nothing twice.
  fd_ = markFd_ = -1;
}

}  // namespace db
