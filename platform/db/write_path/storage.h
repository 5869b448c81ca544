#pragma once
// The file system calls of the database layer behind one interface, so that tests can make a
// write, a sync, a rename or a read fail, or drop what was never synced. Each call answers as
// the POSIX call it stands for: -1 with errno set on failure. Marks, range locks, fstat and
// mappings do not come here (docs/ARCHITECTURE.md, "The write path").

#include <sys/types.h>
#include <sys/uio.h>

#include <filesystem>

namespace db {

class Storage {
 public:
  virtual ~Storage() = default;
  virtual int open(const std::filesystem::path& path, int flags, mode_t mode);
  virtual int close(int fd);
  virtual ssize_t pread(int fd, void* data, size_t size, off_t offset);
  virtual ssize_t pwrite(int fd, const void* data, size_t size, off_t offset);
  virtual ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset);
  virtual int fdatasync(int fd);
  virtual int ftruncate(int fd, off_t size);
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual int unlink(const std::filesystem::path& path);
  // Makes the folder's entries (created, renamed, removed files) durable.
  virtual int syncFolder(const std::filesystem::path& folder);
};

// The storage in use (POSIX unless a test has set another), each call asked again while a
// signal interrupts it.
Storage& storage();
// Sets the storage (nullptr: POSIX again); returns the one set before.
Storage* SetStorage(Storage* replacement);

}  // namespace db
