#pragma once
// Reads of a file that no other program writes meanwhile (one opened exclusively, read-only),
// taken a chunk at a time where they follow one another: one system call for many records, no
// page of a mapping faulted in for each.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/db/write_path/file_io.h"

namespace db {

class ReadAhead {
 public:
  // Copies size bytes from offset out of the chunk, filling it from there first when the read
  // follows the one before; false when it does not (the caller reads the file itself) or the
  // file holds less.
  bool read(const FileIo& file, uint64_t offset, void* data, size_t size);

 private:
  static constexpr size_t kChunk = 64 * 1024;
  std::string chunk_;
  uint64_t start_ = 0;  // the file's offset of the chunk's first byte
  size_t filled_ = 0;
  uint64_t next_ = 0;  // where the read before ended
};

}  // namespace db
