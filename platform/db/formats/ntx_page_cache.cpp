// NtxIndex's pages in memory.
#include "platform/db/formats/ntx_page_cache.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace db {

namespace {

constexpr size_t kFirstSlots = 64;

}  // namespace

NtxPageCache::NtxPageCache(std::pmr::memory_resource* memory, size_t limit)
    : memory_(memory), limit_(limit) {
  resize(kFirstSlots);
}

// Fibonacci hashing of the page number (pages lie 1024 bytes apart).
size_t NtxPageCache::home(uint32_t offset) const {
  return static_cast<uint32_t>((offset >> 10) * 0x9E3779B1u) >> shift_;
}

NtxPageCache::Entry& NtxPageCache::entry(uint32_t offset) {
  const Slot& slot = slots_[slotOf(offset)];
  if (slot.offset == 0) return make(offset);
  Entry& found = entries_[slot.entry];
  found.used = true;
  return found;
}

NtxPageCache::Entry& NtxPageCache::make(uint32_t offset) {
  size_t at = entries_.size() < limit_ ? entries_.size() : giveWay();
  if (at == entries_.size()) entries_.emplace_back(memory_);
  Entry& made = entries_[at];
  made.page.clear();  // its memory is kept for the page to come
  made.staged = nullptr;
  made.offset = offset;
  made.used = true;
  if (2 * (filled_ + 1) > slots_.size())
    resize(2 * slots_.size());  // places it with the others
  else
    place(offset, at);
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
    if (candidate.offset) unlink(slotOf(candidate.offset));
    return at;
  }
  return entries_.size();
}

size_t NtxPageCache::slotOf(uint32_t offset) const {
  const size_t mask = slots_.size() - 1;
  size_t i = home(offset);
  while (slots_[i].offset != offset && slots_[i].offset != 0) i = (i + 1) & mask;
  return i;
}

void NtxPageCache::place(uint32_t offset, size_t entry) {
  slots_[slotOf(offset)] = {offset, static_cast<uint32_t>(entry)};
  ++filled_;
}

// Empties a slot; the slots after it that would be passed over move back into the gap.
void NtxPageCache::unlink(size_t gap) {
  const size_t mask = slots_.size() - 1;
  for (size_t j = (gap + 1) & mask; slots_[j].offset != 0; j = (j + 1) & mask) {
    const size_t fromHome = (j - home(slots_[j].offset)) & mask;
    if (fromHome >= ((j - gap) & mask)) {
      slots_[gap] = slots_[j];
      gap = j;
    }
  }
  slots_[gap] = {};
  --filled_;
}

void NtxPageCache::resize(size_t slots) {
  slots_.assign(slots, {});
  shift_ = 32 - std::countr_zero(slots);
  filled_ = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].offset) place(entries_[i].offset, i);
}

void NtxPageCache::erase(uint32_t offset) {
  const size_t at = slotOf(offset);
  if (slots_[at].offset == 0) return;
  Entry& gone = entries_[slots_[at].entry];
  unlink(at);
  gone.page.clear();
  gone.staged = nullptr;
  gone.offset = 0;
  gone.used = false;
}

void NtxPageCache::clear() {
  entries_.clear();
  hand_ = 0;
  std::fill(slots_.begin(), slots_.end(), Slot{});
  filled_ = 0;
}

}  // namespace db
