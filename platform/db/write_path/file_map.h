#pragma once
// A read-only shared mapping of a file that other programs may shorten or rewrite while it is
// mapped (a pack, a restore by copy). A read that meets a page past the file's new end does
// not kill the process: the bus error is caught, the page is replaced by zeros and the read
// reports that it failed, so the reader goes to the file itself. The mapping holds a
// description of the file of its own, never the one a lock is taken on.

#include <cstddef>
#include <cstdint>

namespace db {

class FileMap {
 public:
  FileMap() = default;
  ~FileMap();
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  // Maps the first size bytes of the open file in place of what was mapped (the same file's
  // mapping is resized, keeping its pages); false (nothing mapped) when the system refuses.
  bool map(int fd, uint64_t size);
  // The same as a private copy that write() changes in memory only. A page the file loses (cut
  // short, even when it grows again) loses those changes too: reads show the file's bytes again.
  bool mapCopy(int fd, uint64_t size);
  void unmap();
  // The bytes mapped; 0 when nothing is.
  uint64_t size() const { return size_; }
  // Whether the file was found shortened under the mapping (map again to read through it).
  bool faulted() const;
  // Copies size bytes from offset; false when they lie outside the mapping or the file has
  // been shortened under it (every later read then fails until map() is called again).
  bool read(uint64_t offset, void* data, size_t size) const;
  // Into a copy's memory (mapCopy); false as read.
  bool write(uint64_t offset, const void* data, size_t size);

 private:
  bool mapAs(int fd, uint64_t size, bool copy);
  bool resize(uint64_t size);
  void place(void* base, uint64_t size);

  const char* base_ = nullptr;
  int fd_ = -1;  // mapped from (the mapping holds a description of its own)
  bool copy_ = false;
  uint64_t size_ = 0;
  int slot_ = -1;  // in the table the bus-error handler searches
};

}  // namespace db
