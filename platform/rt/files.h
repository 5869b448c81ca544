#pragma once
// The run time's file functions. Names are Windows style and mapped through paths.h.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/date.h"

namespace rt {

// One row of Directory().
struct DirEntry {
  std::string name;  // file name as stored on disk, in the code page ("?" where it lacks one)
  std::uintmax_t size = 0;  // bytes; 0 for a folder
  Date date;                // date of the last change (local time)
  std::string time;         // "hh:mm:ss"
  std::string attributes;   // "A" for a file, "D" for a folder
  std::string hostName;     // the name as the host holds it, byte for byte
  friend bool operator==(const DirEntry&, const DirEntry&) = default;
};

// True when a file matches the name; the last part may hold wildcards * and ?.
bool File(std::string_view name);
// True when the file was erased.
bool FErase(std::string_view name);
// True when the file was renamed; an existing target is not replaced.
bool FRename(std::string_view from, std::string_view to);
// Creates one folder; 0 or the OS error code (EEXIST when it exists).
int DirMake(std::string_view folder);
// Makes the folder the working folder; 0 or the OS error code.
int DirChange(std::string_view folder);
// Files matching the pattern (wildcards * and ? in the last part, matched without regard to
// case; "*.*" matches every name); with "D" in attributes also folders ("." and ".." never).
// Sorted by name. A missing folder gives no rows.
std::vector<DirEntry> Directory(std::string_view pattern, std::string_view attributes = {});
// Windows-style wildcard match without regard to case.
bool wildcardMatch(std::string_view pattern, std::string_view name);
// True when a name can stand as a file name of its own in a folder: not blank, not "." or
// "..", without "\", "/", ":" or control characters ("Zab CO., INC..zip" is plain). Names from
// outside (a server listing, the town name) must pass this before they become part of a path.
bool isPlainFileName(std::string_view name);

// The whole file as bytes; empty when it cannot be read.
std::string MemoRead(std::string_view name);
// Writes text as the file's whole content, creating or replacing it; true on success.
bool MemoWrit(std::string_view name, std::string_view text);
// Copies a file, replacing the target; true on success.
bool FileCopy(std::string_view from, std::string_view to);

// Makes a write past the process's file-size limit fail with EFBIG, which the writer tells,
// instead of ending the process (SIGXFSZ). Each program calls it at its start.
void refuseWritesPastTheSizeLimit();

// True for OS error codes that mean another process holds the file or a lock on it.
bool isSharingViolation(int osCode);

// How an open marks the file for other programs (flock on the whole file, never waiting):
// DenyNone not at all, DenyWrite shared (others may read, none holds it exclusive), Exclusive
// exclusive.
enum class Share { DenyNone, DenyWrite, Exclusive };

// An open file descriptor, closed when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

// Opens a file with open(2) flags (O_RDONLY, O_RDWR | O_CREAT, ...) and marks it as share
// says. Sets NetErr() when the file is held elsewhere, clears it otherwise; on failure errno
// holds the OS error.
FileHandle FOpen(std::string_view name, int flags, Share share = Share::DenyNone);
// FOpen, retried while the file is held elsewhere, at most `attempts` times.
FileHandle OpenWithRetry(std::string_view name, int flags, Share share = Share::DenyNone,
                         int attempts = 10,
                         std::chrono::milliseconds pause = std::chrono::milliseconds(1));

}  // namespace rt
