/*
 * Copies a read out of a buffered chunk of the file, refilling the chunk only for a read that
 * starts where the previous one ended.
 */
#include "platform/db/write_path/read_ahead.h"

#include <cstring>

namespace db {

bool ReadAhead::read(const FileIo& file, uint64_t offset, void* data, size_t size) {
  const bool follows = offset == next_;
  // Moved even when false is returned, so a read the caller then does itself still counts as the
  // one before.
  next_ = offset + size;
  if (offset < start_ || offset + size > start_ + filled_) {
    if (!follows || size > kChunk) return false;
    chunk_.resize(kChunk);
    start_ = offset;
    filled_ = 0;
    filled_ = file.readAt(offset, chunk_.data(), kChunk);
    if (size > filled_) return false;
  }
  std::memcpy(data, chunk_.data() + (offset - start_), size);
  return true;
}

}  // namespace db
