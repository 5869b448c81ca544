#pragma once
// What other processes do with a file, from the system's lock table (/proc/locks). The system
// hands the table out at most a page per read, each read consistent in itself; a lock that goes
// between two reads shifts the lines after it and can hide a steady one. So every read after
// the first overlaps the one before by a record, and a pass whose reads do not meet is read
// again: a lock held all through a look is in it.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace db {

// Other processes on a file: those that mark it open, and whether one may be writing it.
struct OtherHolders {
  // A range lock held or waited for (the other programs lock an index only to write it), an
  // exclusive mark, or a lock table that could not be read.
  bool writing = false;
  std::vector<pid_t> open;  // the processes that mark it open or lock it, each once
  bool any() const { return writing || !open.empty(); }
};

// The holders of the file other than this process, in the table ("<n>: [-> ]<kind> <advisory>
// <mode> <pid> <major>:<minor>:<inode> <start> <end>" a line): flock marks (FLOCK) and process
// locks (POSIX).
OtherHolders othersIn(std::string_view table, ino_t inode);

// The holders of the file by a whole pass over the lock table, one that finds none looked again
// (three whole passes say none); writing where the table cannot be read, or changed under every
// pass (it may be being written).
OtherHolders othersOn(ino_t inode);

// Whether another process holds the file open or locked (othersOn).
inline bool othersMayHold(ino_t inode) {
  return othersOn(inode).any();
}

// "db_peer (process 4242)", its name as the system gives it; "process 4242" where it gives none.
std::string processName(pid_t pid);

}  // namespace db
