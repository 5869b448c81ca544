#pragma once
// A batch's pending writes to one file, held for the pager: each region (a record, an index
// page, the memo chains, a header) by its offset, with the bytes it replaces where its stager
// had them. The stager reads what it staged back from here and keeps only its file's format;
// the pager journals and writes the regions at commit (pager.h).

#include <cstdint>
#include <string>
#include <string_view>
#include "platform/db/file_io.h"
#include "platform/db/journal.h"
#include "platform/db/reusing_map.h"

namespace db {

class Staging {
 public:
  explicit Staging(FileIo& file) : file_(&file), regions_(kKeptRegions) {}

  bool empty() const { return regions_.empty(); }
  // The bytes staged at offset, to fill or change: empty when the offset is new, its before-
  // image then `before` (the bytes there now, when the stager has them).
  std::string& stage(uint64_t offset, std::string_view before = {});
  // The bytes staged at offset, or nullptr.
  const std::string* find(uint64_t offset) const;
  std::string* find(uint64_t offset);
  // The writes in offset order, for a file whose size before the batch was originalSize.
  StagedFile staged(uint64_t originalSize) const;
  // Hands each region's bytes to keep(offset, bytes) (which may swap them for others of its
  // own), then forgets them all.
  template <class Keep>
  void drain(Keep&& keep) {
    for (auto& [offset, region] : regions_) keep(offset, region.bytes);
    clear();
  }
  void clear() { regions_.clear(); }

 private:
  struct Region {
    std::string bytes;
    std::string before;
  };
  // Regions of earlier batches are kept with their memory, so that a batch stages without
  // allocating once the file has seen one of its size.
  static constexpr size_t kKeptRegions = 4096;
  FileIo* file_;
  ReusingMap<uint64_t, Region> regions_;
};

}  // namespace db
