// The POSIX storage and the switch between it and a test's.
#include "platform/db/write_path/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace db {
namespace {

Storage posix;
std::atomic<Storage*> current{&posix};

}  // namespace

int Storage::open(const std::filesystem::path& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}
int Storage::close(int fd) {
  return ::close(fd);
}
ssize_t Storage::pread(int fd, void* data, size_t size, off_t offset) {
  return ::pread(fd, data, size, offset);
}
ssize_t Storage::pwrite(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}
ssize_t Storage::pwritev(int fd, const iovec* pieces, int count, off_t offset) {
  return ::pwritev(fd, pieces, count, offset);
}
int Storage::fdatasync(int fd) {
  return ::fdatasync(fd);
}
int Storage::ftruncate(int fd, off_t size) {
  return ::ftruncate(fd, size);
}
int Storage::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str());
}
int Storage::unlink(const std::filesystem::path& path) {
  return ::unlink(path.c_str());
}
int Storage::syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = ::fsync(fd);
  ::close(fd);
  return result;
}

Storage& storage() {
  return *current.load();
}

Storage* SetStorage(Storage* replacement) {
  Storage* old = current.exchange(replacement ? replacement : &posix);
  return old == &posix ? nullptr : old;
}

}  // namespace db
