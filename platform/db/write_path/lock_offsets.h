#pragma once
// Lock offsets beyond the end of a file, in the scheme the office's other programs use.

#include <cstdint>

namespace db {

inline constexpr uint64_t kLockBase = 1'000'000'000;        // header lock (appends); + recno
inline constexpr uint64_t kFileLockLength = 1'000'000'000;  // file lock from kLockBase + 1

}  // namespace db
