#pragma once
// Lock offsets in the scheme the office's other programs use: beyond the end of a table or an
// index, at the start of a memo file.

#include <cstdint>

namespace db {

inline constexpr uint64_t kLockBase = 1'000'000'000;        // header lock (appends); + recno
inline constexpr uint64_t kFileLockLength = 1'000'000'000;  // file lock from kLockBase + 1
// A memo file's lock: its first byte, exclusive while a text's blocks are chosen and written.
inline constexpr uint64_t kMemoLock = 0;

}  // namespace db
