#pragma once
// A file descriptor with positioned reads and writes and open-file-description locks, so two
// servers in one process lock independently of each other.

#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace db {

// How long any wait for another user's lock may last, program-wide (about 2 s unless set).
// The setter returns the old bound.
std::chrono::milliseconds LockWaitBound();
std::chrono::milliseconds SetLockWaitBound(std::chrono::milliseconds bound);
// Repeats attempt, pausing briefly between tries, until it succeeds or the bound has passed.
bool retryWithinBound(const std::function<bool()>& attempt);
bool retryWithin(std::chrono::milliseconds bound, const std::function<bool()>& attempt);

// How long a refused mark is tried again before an open fails: the mark of a process that has
// just died can outlive it by some milliseconds.
inline constexpr std::chrono::milliseconds kMarkWait{50};

// Raises EG_LOCK ("<what> is locked by another user"), which allows a retry (and a default
// when canDefault).
[[noreturn]] void raiseLocked(const char* operation, const std::string& what,
                              const std::string& file, bool canDefault = false);

class FileIo {
 public:
  FileIo() = default;
  FileIo(const FileIo&) = delete;
  FileIo& operator=(const FileIo&) = delete;
  FileIo(FileIo&& other) noexcept;
  FileIo& operator=(FileIo&& other) noexcept;
  ~FileIo();

  // Opens an existing regular file, never waiting (a FIFO, a device or a folder by that name is
  // refused at once); raises rt::RuntimeError (EG_OPEN) with the system's reason.
  static FileIo open(const std::filesystem::path& path, bool readOnly);
  // As open, read-only, and never through a symbolic link: for files of our own (a journal).
  static FileIo openOwn(const std::filesystem::path& path);
  // Opens and marks the open as the other programs do (see mark); raises EG_SHARED when
  // another user's open conflicts.
  static FileIo openShared(const std::filesystem::path& path, bool shared, bool readOnly);
  // Creates, or empties a file no other user has open (it is marked exclusive first); raises
  // EG_CREATE, or EG_SHARED when the file is open elsewhere.
  static FileIo create(const std::filesystem::path& path);
  // Creates a file that does not exist yet, never through a symbolic link (O_EXCL,
  // O_NOFOLLOW); raises EG_CREATE.
  static FileIo createNew(const std::filesystem::path& path);

  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }
  uint64_t size() const;
  // Reads up to size bytes; returns how many were read (short at the end of the file).
  size_t readAt(uint64_t offset, void* data, size_t size) const;
  // Writes everything; raises EG_WRITE.
  void writeAt(uint64_t offset, const void* data, size_t size);
  // Writes the pieces one after another from offset; raises EG_WRITE.
  void writeAt(uint64_t offset, std::span<const iovec> pieces);
  // Forces the data to disk; raises EG_WRITE.
  void sync();
  // Sets the size; raises EG_WRITE.
  void truncate(uint64_t size);

  // Non-blocking byte-range locks; false when another holder has a conflicting lock.
  bool lock(uint64_t offset, uint64_t length, bool exclusive = true);
  // Retries until the lock is granted or LockWaitBound() has passed; false then.
  bool lockWithin(uint64_t offset, uint64_t length, bool exclusive = true);
  void unlock(uint64_t offset, uint64_t length);
  // A lock held elsewhere (by another description or process) that conflicts with an
  // exclusive lock of the range, as the kernel reports it; none when the range is free.
  struct Range {
    uint64_t offset = 0;
    uint64_t length = 0;  // 0: to the end of every file
  };
  std::optional<Range> heldElsewhere(uint64_t offset, uint64_t length) const;

  // Marks the open with flock(2) on the whole file, shared or exclusive, as the other programs
  // mark theirs; false when another open's mark conflicts for kMarkWait. The mark is held by a
  // description of its own, and the range locks by the open's; no mapping holds either (a
  // mapping has one of its own, file_map.h): they go with the process's descriptors, not with
  // its memory, which another task reading the process's state may keep past its end.
  bool mark(bool exclusive);

  void close();

 private:
  FileIo(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  int markFd_ = -1;  // the mark's description of the same file
  std::string path_;
};

// An exclusive byte-range lock held while the guard lives, so that no error path keeps or
// frees the wrong lock.
class RangeLock {
 public:
  RangeLock() = default;
  // Tries within the wait bound (wait) or once; held() tells whether it was granted.
  RangeLock(FileIo& file, uint64_t offset, uint64_t length, bool wait = true);
  RangeLock(RangeLock&& other) noexcept;
  RangeLock& operator=(RangeLock&& other) noexcept;
  ~RangeLock() { release(); }
  bool held() const { return file_ != nullptr; }
  void release();
  // Leaves the lock held past the guard; the caller unlocks it.
  void keep() { file_ = nullptr; }

 private:
  FileIo* file_ = nullptr;
  uint64_t offset_ = 0;
  uint64_t length_ = 0;
};

// Makes a folder's entries durable (an empty path: the working folder); raises EG_WRITE.
void syncFolder(const std::filesystem::path& folder);

}  // namespace db
