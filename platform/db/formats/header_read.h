#pragma once
// A file's header read beside the file's size while other programs may be writing the file.

#include <cstdint>
#include <functional>

#include "platform/db/write_path/file_io.h"

namespace db {

// Reads a file's header (`read`), then its size, and hands the size to `check`, which raises
// EG_CORRUPTION where the header names more than the file holds. Writers put what a header names
// (records, index pages) in the file before the header, so read in this order the two agree
// unless the file is damaged; a look that fails (`read` or `check` raising EG_CORRUPTION) is
// taken once more, under the writers' lock (one byte at kLockBase, shared), before its error
// stands. writersLocked: the caller holds that lock, or no other program writes the file (an
// exclusive open). Raises EG_LOCK ("<what> is locked by another user") when the lock stays
// refused past the wait bound.
void readHeaderAndSize(FileIo& file, bool writersLocked, const char* what,
                       const std::function<void()>& read,
                       const std::function<void(uint64_t size)>& check);

}  // namespace db
