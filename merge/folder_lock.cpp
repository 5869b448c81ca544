/*
 * Takes a merge lock by opening the data folder read-only as a directory and trying an exclusive
 * non-blocking flock, retried within the wait bound.
 */
#include "merge/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/storage.h"

namespace merge {

FolderLock::FolderLock(const std::filesystem::path& folder)
    : fd_(db::storage().open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)) {
  // After a failed open, held() and heldElsewhere() are both false.
  if (fd_ < 0) openError_ = rt::osError(rt::EG_OPEN, "MERGE", "open", {});
  held_ = fd_ >= 0 && db::retryWithinBound([this] { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; });
}

bool FolderLock::holds(const std::filesystem::path& folder) const {
  struct stat ours {
  }, theirs{};
  // Compares device and inode numbers, so any name of the locked folder matches.
  return held_ && ::fstat(fd_, &ours) == 0 && ::stat(folder.c_str(), &theirs) == 0 &&
         ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

FolderLock::~FolderLock() {
  // Closing the descriptor releases the mark.
  if (fd_ >= 0) db::storage().close(fd_);
}

}  // namespace merge
