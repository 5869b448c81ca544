#pragma once
// Whether another process holds a file open or locked, from the system's lock table
// (/proc/locks). The system hands the table out at most a page per read, each read consistent in
// itself; a lock that goes between two reads shifts the lines after it and can hide a steady
// one. So one pass is never taken alone as "none".

#include <sys/types.h>

#include <string>

namespace db {

// Whether a process other than this one marks the file open (flock) or locks a range of it
// (POSIX), or waits to, in the table ("<n>: [-> ]<kind> <advisory> <mode> <pid>
// <major>:<minor>:<inode> <start> <end>" a line).
bool othersHoldIn(const std::string& table, ino_t inode);

// Whether another process holds the file by the lock table: held as soon as a pass shows a
// holder; free where two passes in a row agree that none holds it, or where none of several
// passes shows one; held where the table cannot be read (the file may be being written).
bool othersMayHold(ino_t inode);

}  // namespace db
