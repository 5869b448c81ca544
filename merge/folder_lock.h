#pragma once
// One merge per data folder: an exclusive flock(2) mark on the folder itself, which the
// office's programs never take, held while a merge runs. Two merges of ours (two processes, or
// two in one process) exclude each other; a wait for the other is bounded.

#include <filesystem>

#include "platform/rt/error.h"

namespace merge {

class FolderLock {
 public:
  // Tries within the lock wait bound; held() tells whether it was granted.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }
  // Whether another merge holds it (the folder opened, the lock refused).
  bool heldElsewhere() const { return fd_ >= 0 && !held_; }
  // Whether it is held on this folder (by any of its names).
  bool holds(const std::filesystem::path& folder) const;
  // Why the folder did not open (the system's error, no file named); none when it did.
  const rt::Error& openError() const { return openError_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  rt::Error openError_;
};

}  // namespace merge
