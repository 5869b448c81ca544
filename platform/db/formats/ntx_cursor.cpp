// NtxIndex: the cursor (first, last, next, prev, seek, locate) and key counting, each read
// under the index lock of a shared index or on cached pages still current.

#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"

namespace db {

using detail::damaged;
using detail::kMaxDepth;

// The cursor is saved in saved_ (its memory kept) by the outermost read under way, in a copy
// of its own by a read within it (the guard's refresh relocates the cursor).
template <class Op>
auto NtxIndex::guarded(Op op) -> decltype(op()) {
  Cursor own;
  Cursor& saved = readsSaving_ == 0 ? saved_ : own;
  ++readsSaving_;
  struct Done {
    int& reads;
    ~Done() { --reads; }
  } done{readsSaving_};
  for (bool lock = false;; lock = true) {
    saved.path = path_;
    saved.key = curKey_;
    saved.record = curRecord_;
    saved.past = relocatedPast_;
    try {
      ReadGuard guard(*this, lock);
      return op();
    } catch (const Restart&) {  // another writer changed the index: again, under the lock
      path_ = saved.path;
      curKey_ = saved.key;
      curRecord_ = saved.record;
      relocatedPast_ = saved.past;
    }
  }
}

const NtxIndex::Page* NtxIndex::descendLeft(Path& path, uint32_t offset) {
  for (;;) {
    if (path.size() >= kMaxDepth) damaged("loop in the index tree", this->path());
    const Page& p = page(offset);
    path.push_back({offset, 0});
    uint32_t c = child(p, 0);
    if (c == 0) return settle(path);
    offset = c;
  }
}

const NtxIndex::Page* NtxIndex::descendRight(Path& path, uint32_t offset) {
  for (;;) {
    if (path.size() >= kMaxDepth) damaged("loop in the index tree", this->path());
    const Page& p = page(offset);
    int n = count(p);
    path.push_back({offset, n});
    uint32_t c = child(p, n);
    if (c == 0) return climbBack(path);
    offset = c;
  }
}

// The entry before the path's slot, climbing out of pages at their start.
const NtxIndex::Page* NtxIndex::climbBack(Path& path) {
  while (!path.empty()) {
    auto& back = path.back();
    if (back.second > 0) {
      --back.second;
      return settle(path);
    }
    path.pop_back();
  }
  return nullptr;
}

// The entry under the path's slot, or the next separator up when the slot stands past the end
// of its page.
const NtxIndex::Page* NtxIndex::settle(Path& path) {
  while (!path.empty()) {
    auto [offset, slot] = path.back();
    const Page& p = page(offset);
    if (slot < count(p)) return &p;
    path.pop_back();
  }
  return nullptr;
}

const NtxIndex::Page* NtxIndex::forward(Path& path) {
  auto& [offset, slot] = path.back();
  const Page& p = page(offset);
  uint32_t right = child(p, slot + 1);
  ++slot;
  if (right != 0) return descendLeft(path, right);
  return slot < count(p) ? &p : settle(path);
}

const NtxIndex::Page* NtxIndex::backward(Path& path) {
  auto& [offset, slot] = path.back();
  const Page& p = page(offset);
  uint32_t left = child(p, slot);
  if (left != 0) return descendRight(path, left);
  if (slot > 0) {  // within a leaf
    --slot;
    return &p;
  }
  return climbBack(path);
}

// Sets path to the entry (key, record). Where the keys equal to it stand in record order it is
// where a search by key and record leads; other programs put a changed key after the keys equal
// to it, so otherwise the entries of that key are walked, from the last back. When there is no
// such entry, path stays where the search led.
bool NtxIndex::findEntry(Path& path, std::string_view key, uint32_t record) {
  descendTo(path, key, record);
  const Page* p = settle(path);
  if (key.size() != header_.keySize) return false;
  if (p && recordAt(*p, path.back().second) == record && keyAt(*p, path.back().second) == key)
    return true;
  Path& walk = walk_;
  descend(walk, [&](const Page& p, int i) { return compare(keyAt(p, i), 0, key, 0) <= 0; });
  for (p = climbBack(walk); p; p = backward(walk)) {
    int& slot = walk.back().second;
    const bool leaf = child(*p, 0) == 0;
    for (;; --slot) {  // down a leaf without leaving it
      const char* entry = item(*p, slot);
      if (std::memcmp(entry + 8, key.data(), key.size()) != 0) return false;
      if (get32(entry + 4) == record) {
        path.swap(walk);
        return true;
      }
      if (!leaf || slot == 0) break;
    }
  }
  return false;
}

void NtxIndex::descendTo(Path& path, std::string_view key, uint32_t record) {
  descend(
      path, [&](const Page& p, int i) { return compare(keyAt(p, i), 0, key, 0) < 0; },
      [&](const Page& p, int i) { return compare(keyAt(p, i), recordAt(p, i), key, record) < 0; });
}

bool NtxIndex::load(const Page* entryPage) {
  if (!entryPage) return false;
  int slot = path_.back().second;
  curKey_.assign(keyAt(*entryPage, slot));
  curRecord_ = recordAt(*entryPage, slot);
  return true;
}

// A move that sets the cursor anew (first, last, seek, locate) forgets that the refresh its
// read began with found the old entry gone: the next step goes from where it stands now.
bool NtxIndex::first() {
  return guarded([&] {
    relocatedPast_ = false;
    path_.clear();
    return load(descendLeft(path_, header_.root));
  });
}

bool NtxIndex::last() {
  return guarded([&] {
    relocatedPast_ = false;
    path_.clear();
    return load(descendRight(path_, header_.root));
  });
}

bool NtxIndex::next() {
  return guarded([&] {
    if (path_.empty()) return false;
    if (std::exchange(relocatedPast_, false)) return true;  // our entry went; this one follows
    return load(forward(path_));
  });
}

bool NtxIndex::prev() {
  return guarded([&] {
    if (path_.empty()) return false;
    relocatedPast_ = false;
    auto saved = path_;
    if (load(backward(path_))) return true;
    path_ = std::move(saved);  // nothing before: stay on the first entry
    load(settle(path_));
    return false;
  });
}

bool NtxIndex::seek(std::string_view key) {
  return guarded([&] {
    relocatedPast_ = false;
    descend(path_, [&](const Page& p, int i) { return compareKey(keyAt(p, i), key) < 0; });
    return load(settle(path_));
  });
}

bool NtxIndex::relocate(std::string_view key, uint32_t record) {
  bool found = findEntry(path_, key, record);
  load(settle(path_));
  return found;
}

bool NtxIndex::locate(std::string_view key, uint32_t record) {
  return guarded([&] {
    relocatedPast_ = false;
    return relocate(key, record);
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
  const bool past = relocatedPast_;
  std::optional<uint32_t> holder;
  if (seek(key) && curKey_ == key) holder = curRecord_;
  path_ = std::move(saved);
  relocatedPast_ = past;
  load(settle(path_));
  return holder;
}

}  // namespace db
