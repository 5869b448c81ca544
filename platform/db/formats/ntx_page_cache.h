#pragma once
// The pages of an index held in memory, by their offset in the file: those read, up to a bound
// past which a page not used since the clock hand last passed it gives way to the next one read;
// and while staging, for each page it changes, where the staged copy lies (never given way).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <vector>

#include "platform/db/write_path/staging.h"

namespace db {

// Some 12 MB an index at most (a page takes a 1.5 KB block of its pool): the whole of an index
// of 100,000 keys of 30 bytes.
inline constexpr size_t kNtxCachePages = 8192;

class NtxPageCache {
 public:
  struct Entry {
    explicit Entry(std::pmr::memory_resource* memory) : page(memory) {}
    // The page as read or as the last staging wrote it; empty when not read (a new entry) and
    // while the page is staged.
    StagedBytes page;
    StagedBytes* staged = nullptr;  // the staged copy, in the index's staging
    uint32_t offset = 0;            // 0: unused
    bool used = false;
  };

  NtxPageCache(std::pmr::memory_resource* memory, size_t limit);
  // The entry of the page at offset (nonzero), a new one with an empty page when it has none.
  // An entry stays where it is until the page is erased, given way or the cache cleared.
  Entry& entry(uint32_t offset) {
    const size_t page = offset >> kPageShift;
    Entry* found = page < where_.size() ? where_[page] : nullptr;
    if (!found) return make(offset);
    found->used = true;
    return *found;
  }
  void erase(uint32_t offset);
  // Not while pages are staged.
  void clear();

 private:
  static constexpr int kPageShift = 10;  // pages lie 1024 bytes apart

  Entry& make(uint32_t offset);
  size_t giveWay();

  std::pmr::memory_resource* memory_;
  size_t limit_;
  std::deque<Entry> entries_;  // a deque: entries stay put as it grows
  size_t hand_ = 0;            // the clock's, over entries_
  // By page number (offset / 1024): its entry, or none. A pointer a page of the file at most:
  // a look-up is one load, with no hash and no probe.
  std::vector<Entry*> where_;
};

}  // namespace db
