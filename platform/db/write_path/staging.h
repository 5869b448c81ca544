#pragma once
// A batch's pending writes to one file, held for the pager: each region (a record, an index
// page, a header) by its offset, with the bytes it replaces where its stager
// had them. The stager reads what it staged back from here and keeps only its file's format;
// the pager journals and writes the regions at commit (pager.h).

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/journal.h"

namespace db {

// Pooled memory for what a batch or a cache holds over and over (records, index pages): what
// one batch gives back the next takes, and the pool grows in a few large steps, not a region
// at a time.
inline std::pmr::pool_options pagePoolOptions() {
  return {.max_blocks_per_chunk = 0, .largest_required_pool_block = 1 << 16};
}
// Where such a pool takes its steps: the large ones in huge pages where the system gives them
// (fewer faults as it grows, fewer misses of the address cache when it is read all over).
std::pmr::memory_resource* hugePageMemory();

// The bytes of a region, in the staging's pool.
using StagedBytes = std::pmr::string;

class Staging {
 public:
  // memory: the pool its regions live in (an index shares its cache's, so that a page moves
  // between them without a copy); its own when none is given.
  explicit Staging(FileIo& file, std::pmr::memory_resource* memory = nullptr)
      : file_(&file), regions_(memory ? memory : &own_) {}

  bool empty() const { return regions_.empty(); }
  // The bytes staged at offset, to fill or change: empty when the offset is new, its before-
  // image then `before` (the bytes there now, when the stager has them).
  StagedBytes& stage(uint64_t offset, std::string_view before = {});
  // The bytes staged at offset, or nullptr.
  const StagedBytes* find(uint64_t offset) const;
  StagedBytes* find(uint64_t offset);
  // The writes in offset order, for a file whose size before the batch was originalSize.
  StagedFile staged(uint64_t originalSize) const;
  // Hands each region's bytes to keep(offset, bytes), which may take them over, then forgets
  // them all.
  template <class Keep>
  void drain(Keep&& keep) {
    for (auto& [offset, region] : regions_) keep(offset, region.bytes);
    clear();
  }
  void clear() { regions_.clear(); }

 private:
  struct Region {
    using allocator_type = std::pmr::polymorphic_allocator<char>;
    explicit Region(const allocator_type& memory) : bytes(memory), before(memory) {}
    StagedBytes bytes;
    StagedBytes before;
  };
  FileIo* file_;
  std::pmr::unsynchronized_pool_resource own_{pagePoolOptions(), hugePageMemory()};
  std::pmr::unordered_map<uint64_t, Region> regions_;
};

}  // namespace db
