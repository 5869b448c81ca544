// A batch's pending writes to one file.
#include "platform/db/write_path/staging.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace db {

namespace {

class HugePageMemory : public std::pmr::memory_resource {
  static constexpr size_t kHuge = 2 << 20;

  void* do_allocate(size_t bytes, size_t alignment) override {
    // Blocks under 2 MiB come from the ordinary aligned allocator. do_deallocate tells the two
    // kinds apart with the same size test, so it must be given the byte count the block was
    // allocated with.
    if (bytes < kHuge) return ::operator new(bytes, std::align_val_t(alignment));
    // Rounds up to whole huge pages, because aligned_alloc needs a size that is a multiple of its
    // alignment: a 3 MiB request becomes (3 + 2 - 1) / 2 * 2 = 4 MiB.
    const size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
    void* chunk = std::aligned_alloc(kHuge, whole);
    if (!chunk) throw std::bad_alloc();
    madvise(chunk, whole, MADV_HUGEPAGE);  // a hint: refused, the chunk serves as it is
    return chunk;
  }
  void do_deallocate(void* chunk, size_t bytes, size_t alignment) override {
    if (bytes < kHuge)
      ::operator delete(chunk, std::align_val_t(alignment));
    else
      std::free(chunk);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    // Equal only to itself, so only this object frees what it allocated.
    return this == &other;
  }
};

}  // namespace

std::pmr::memory_resource* hugePageMemory() {
  static auto* memory = new HugePageMemory;  // never destroyed: pools of static objects outlive it
  return memory;
}

StagedBytes& Staging::stage(uint64_t offset, std::string_view before) {
  // try_emplace builds a Region only for an offset not yet staged. Staging the same offset again
  // returns its existing bytes and keeps its first before-image, whatever `before` is passed then.
  auto [at, fresh] = regions_.try_emplace(offset);
  if (fresh) at->second.before = before;
  return at->second.bytes;
}

const StagedBytes* Staging::find(uint64_t offset) const {
  auto at = regions_.find(offset);
  return at == regions_.end() ? nullptr : &at->second.bytes;
}

StagedBytes* Staging::find(uint64_t offset) {
  auto at = regions_.find(offset);
  return at == regions_.end() ? nullptr : &at->second.bytes;
}

StagedFile Staging::staged(uint64_t originalSize) const {
  StagedFile staged{file_, originalSize, {}};
  // Exactly one write per region, so one reservation avoids every regrowth.
  staged.writes.reserve(regions_.size());
  for (const auto& [offset, region] : regions_)
    staged.writes.push_back({offset, region.bytes, region.before});
  // regions_ is an unordered map, so the writes come out in hash order until they are sorted here.
  std::sort(staged.writes.begin(), staged.writes.end(),
            [](const StagedWrite& a, const StagedWrite& b) { return a.offset < b.offset; });
  return staged;
}

}  // namespace db
