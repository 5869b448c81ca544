// NtxIndex: the cursor (first, last, next, prev, seek, locate) and key counting, each read
// under the index lock of a shared index or on cached pages still current.

#include <string>
#include <unordered_set>
#include <utility>

#include "platform/db/ntx_index.h"
#include "platform/db/ntx_index_detail.h"

namespace db {

using detail::damaged;
using detail::kMaxDepth;

template <class Op>
auto NtxIndex::guarded(Op op) -> decltype(op()) {
  for (bool lock = false;; lock = true) {
    auto path = path_;
    std::string key = curKey_;
    uint32_t record = curRecord_;
    bool past = relocatedPast_;
    try {
      ReadGuard guard(*this, lock);
      return op();
    } catch (const Restart&) {  // another writer changed the index: again, under the lock
      path_ = std::move(path);
      curKey_ = std::move(key);
      curRecord_ = record;
      relocatedPast_ = past;
    }
  }
}

bool NtxIndex::descendLeft(uint32_t offset) {
  for (;;) {
    if (path_.size() >= kMaxDepth) damaged("loop in the index tree", path());
    const Page& p = page(offset);
    path_.push_back({offset, 0});
    uint32_t c = child(p, 0);
    if (c == 0) return settle();
    offset = c;
  }
}

bool NtxIndex::descendRight(uint32_t offset) {
  for (;;) {
    if (path_.size() >= kMaxDepth) damaged("loop in the index tree", path());
    const Page& p = page(offset);
    int n = count(p);
    path_.push_back({offset, n});
    uint32_t c = child(p, n);
    if (c == 0) return climbBack();
    offset = c;
  }
}

// Moves to the entry before the cursor's slot, climbing out of pages at their start.
bool NtxIndex::climbBack() {
  while (!path_.empty()) {
    auto& back = path_.back();
    if (back.second > 0) {
      --back.second;
      return settle();
    }
    path_.pop_back();
  }
  return false;
}

// Reads the entry under the cursor, or climbs to the next separator when the cursor stands
// past the end of a page.
bool NtxIndex::settle() {
  while (!path_.empty()) {
    auto [offset, slot] = path_.back();
    const Page& p = page(offset);
    if (slot < count(p)) {
      curKey_.assign(keyAt(p, slot));
      curRecord_ = recordAt(p, slot);
      return true;
    }
    path_.pop_back();
  }
  return false;
}

bool NtxIndex::first() {
  return guarded([&] {
    path_.clear();
    return descendLeft(header_.root);
  });
}

bool NtxIndex::last() {
  return guarded([&] {
    path_.clear();
    return descendRight(header_.root);
  });
}

bool NtxIndex::next() {
  return guarded([&] {
    if (path_.empty()) return false;
    if (std::exchange(relocatedPast_, false)) return true;  // our entry went; this one follows
    auto& [offset, slot] = path_.back();
    const Page& p = page(offset);
    uint32_t right = child(p, slot + 1);
    ++slot;
    if (right != 0) return descendLeft(right);
    return settle();
  });
}

bool NtxIndex::prev() {
  return guarded([&] {
    if (path_.empty()) return false;
    relocatedPast_ = false;
    auto saved = path_;
    auto [offset, slot] = path_.back();
    const Page& p = page(offset);
    uint32_t left = child(p, slot);
    if (left != 0 ? descendRight(left) : climbBack()) return true;
    path_ = saved;  // nothing before: stay on the first entry
    settle();
    return false;
  });
}

bool NtxIndex::seek(std::string_view key) {
  return guarded([&] {
    descend(path_, [&](const Page& p, int i) { return compareKey(keyAt(p, i), key) < 0; });
    return settle();
  });
}

bool NtxIndex::locate(std::string_view key, uint32_t record) {
  return guarded([&] {
    descend(path_, [&](const Page& p, int i) {
      return compare(keyAt(p, i), recordAt(p, i), key, record) < 0;
    });
    return settle() && curKey_ == key && curRecord_ == record;
  });
}

uint32_t NtxIndex::keyCount() {
  return guarded([&] {
    uint32_t total = 0;
    std::unordered_set<uint32_t> seen;
    std::vector<std::pair<uint32_t, int>> stack{{header_.root, 0}};
    while (!stack.empty()) {
      auto [offset, depth] = stack.back();
      stack.pop_back();
      if (depth > kMaxDepth || !seen.insert(offset).second)
        damaged("loop in the index tree", path());
      const Page& p = page(offset);
      int n = count(p);
      total += n;
      for (int i = 0; i <= n; ++i)
        if (uint32_t c = child(p, i)) stack.push_back({c, depth + 1});
    }
    return total;
  });
}

std::optional<uint32_t> NtxIndex::holderOf(std::string_view key) {
  auto saved = path_;
  std::optional<uint32_t> holder;
  if (seek(key) && curKey_ == key) holder = curRecord_;
  path_ = saved;
  settle();
  return holder;
}

}  // namespace db
