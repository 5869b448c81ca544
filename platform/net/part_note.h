#pragma once
// The note a folder keeps of the download working files ("x.zip.part") made in it, so that one
// a killed download left can be told from a file the program did not make. The note,
// ".part-files" in the folder, names each working file with its identity (device, inode and,
// where the file system keeps one, birth time): a file put under a noted name later is another
// file. A working file is locked (an open file description lock) while its download runs, so a
// noted file that is unlocked belongs to a download that ended without finishing.
//
// The note is read and written under its own lock, and is gone again once it names no file. A
// note that is not ours (another text under that name, a link, a file with other names) is
// neither read nor written: the working files then go unnoted, as before there was a note.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace net {

// What tells a file from another that later took its name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t born = 0;  // birth time in nanoseconds; 0 where the file system keeps none

  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file; none when it cannot be read.
std::optional<FileIdentity> IdentityOf(int fd);

// Locks a working file for its download (write lock on the whole file, never waiting): false
// when another holds a lock on it.
bool LockPart(int fd);

// Notes a working file just made for a download into `target`, with its identity.
void NotePart(const std::filesystem::path& target, const std::filesystem::path& part,
              const FileIdentity& identity);
// Takes a working file out of the note, before its download lets go of its lock.
void ForgetPart(const std::filesystem::path& part);

// Removes the working files of downloads into `target` that ended unfinished: noted, still the
// file that was noted, and locked by no live download. Returns those removed.
std::vector<std::filesystem::path> RemoveStaleParts(const std::filesystem::path& target);

}  // namespace net
