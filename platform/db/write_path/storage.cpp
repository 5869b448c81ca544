// The POSIX storage and the switch between it and a test's.
#include "platform/db/write_path/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace db {
namespace {

Storage posix;
// Each forwarded call loads this afresh, so a SetStorage takes effect at the next call, including
// the next retry of an interrupted one.
std::atomic<Storage*> current{&posix};

// The call again while the system answers that a signal interrupted it.
template <class Call>
auto untilNotInterrupted(Call&& call) {
  // Stops at the first result that is not a failure with EINTR: a non-negative result or any other
  // errno ends the loop. It serves the int and ssize_t calls alike.
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

bool named(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status looks at the name itself, so a symbolic link counts as named even when its
  // target is gone.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Every call of the storage in use, asked again when a signal interrupted it. A removal or a
// rename interrupted may have been done: the name gone (and the new one there) after it is
// taken as done.
class Uninterrupted final : public Storage {
 public:
  int open(const std::filesystem::path& path, int flags, mode_t mode) override {
    return untilNotInterrupted([&] { return current.load()->open(path, flags, mode); });
  }
  int close(int fd) override { return current.load()->close(fd); }  // closed all the same
  ssize_t pread(int fd, void* data, size_t size, off_t offset) override {
    return untilNotInterrupted([&] { return current.load()->pread(fd, data, size, offset); });
  }
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    return untilNotInterrupted([&] { return current.load()->pwrite(fd, data, size, offset); });
  }
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    return untilNotInterrupted([&] { return current.load()->pwritev(fd, pieces, count, offset); });
  }
  int fdatasync(int fd) override {
    return untilNotInterrupted([&] { return current.load()->fdatasync(fd); });
  }
  int ftruncate(int fd, off_t size) override {
    return untilNotInterrupted([&] { return current.load()->ftruncate(fd, size); });
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // Success is inferred from the names only after an EINTR (source gone, target present). This
    // is checked before the retry, because retrying a rename that already happened would fail.
    bool interrupted = false;
    return untilNotInterrupted([&] {
      if (interrupted && !named(from) && named(to)) return 0;
      const int result = current.load()->rename(from, to);
      interrupted = result < 0 && errno == EINTR;
      return result;
    });
  }
  int unlink(const std::filesystem::path& path) override {
    bool interrupted = false;
    return untilNotInterrupted([&] {
      const int result = current.load()->unlink(path);
      // An ENOENT right after an EINTR means the interrupted unlink removed the file, so it counts
      // as done. An ENOENT on the first attempt stays a failure, because `interrupted` is updated
      // only after this test.
      if (result < 0 && errno == ENOENT && interrupted) return 0;
      interrupted = result < 0 && errno == EINTR;
      return result;
    });
  }
  int syncFolder(const std::filesystem::path& folder) override {
    return untilNotInterrupted([&] { return current.load()->syncFolder(folder); });
  }
};

// The object storage() hands out. It holds no state of its own: each call goes to whatever
// `current` holds at that moment.
Uninterrupted uninterrupted;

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
  // O_DIRECTORY makes the open fail when the path is not a directory. O_CLOEXEC keeps the
  // descriptor out of any program exec'd meanwhile.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = ::fsync(fd);
  ::close(fd);
  return result;
}

// Always the retrying wrapper, never the storage set directly, so a test's storage gets the EINTR
// retries too.
Storage& storage() {
  return uninterrupted;
}

Storage* SetStorage(Storage* replacement) {
  // A null replacement restores POSIX. POSIX is reported back as nullptr, so a test can pass the
  // return value straight to SetStorage to undo its change.
  Storage* old = current.exchange(replacement ? replacement : &posix);
  return old == &posix ? nullptr : old;
}

}  // namespace db
