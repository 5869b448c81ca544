// NtxIndex's pages in memory.
#include "platform/db/formats/ntx_page_cache.h"

#include <algorithm>
#include <utility>

namespace db {

NtxPageCache::NtxPageCache(std::pmr::memory_resource* memory, size_t limit)
    : memory_(memory), limit_(limit) {}

NtxPageCache::Entry& NtxPageCache::make(uint32_t offset) {
  const size_t page = offset >> kPageShift;
  if (page >= where_.size()) where_.resize(std::max(page + 1, 2 * where_.size()));
  size_t at = entries_.size() < limit_ ? entries_.size() : giveWay();
  if (at == entries_.size()) entries_.emplace_back(memory_);
  Entry& made = entries_[at];
  made.page.clear();  // its memory is kept for the page to come
  made.staged = nullptr;
  made.offset = offset;
  made.used = true;
  where_[page] = &made;
  return made;
}

// The clock: the hand passes over the entries, taking the mark of a used one and stopping at
// the first one not used since it last passed (staged ones stay); entries_.size() when there is
// none.
size_t NtxPageCache::giveWay() {
  for (size_t step = 0; step < 2 * entries_.size(); ++step) {
    const size_t at = hand_;
    hand_ = (hand_ + 1) % entries_.size();
    Entry& candidate = entries_[at];
    if (candidate.staged) continue;
    if (std::exchange(candidate.used, false)) continue;
    if (candidate.offset) where_[candidate.offset >> kPageShift] = nullptr;
    return at;
  }
  return entries_.size();
}

void NtxPageCache::erase(uint32_t offset) {
  const size_t page = offset >> kPageShift;
  if (page >= where_.size() || !where_[page]) return;
  Entry& gone = *std::exchange(where_[page], nullptr);
  gone.page.clear();
  gone.staged = nullptr;
  gone.offset = 0;
  gone.used = false;
}

void NtxPageCache::clear() {
  entries_.clear();
  hand_ = 0;
  std::fill(where_.begin(), where_.end(), nullptr);
}

}  // namespace db
