#pragma once
// Whether another process holds a file open or locked, from the system's lock table.

#include <sys/types.h>

#include <optional>
#include <string>

namespace db {

// The lock table (/proc/locks) as one consistent look. The system hands it out at most a page
// per read, each read consistent in itself: a lock that goes between two reads shifts the rest
// and can hide a steady one. So the table is read whole again until two passes in a row give
// the same bytes; nullopt when none did (the answer is unknown).
std::optional<std::string> lockTableLook();

// Whether a process other than this one marks the file open (flock) or locks a range of it
// (POSIX), or waits to, in the table ("<n>: [-> ]<kind> <advisory> <mode> <pid>
// <major>:<minor>:<inode> <start> <end>" a line).
bool othersHoldIn(const std::string& table, ino_t inode);

// Either, with an unknown answer taken as held: the file may be being written.
bool othersMayHold(ino_t inode);

}  // namespace db
