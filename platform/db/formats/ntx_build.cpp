// NtxIndex: a tree built whole from its entries, bottom up, packed as the format's own builds
// pack it. Entries go in key order (ties by record) into the leaf being filled; a full page is
// written when the next entry comes, and that entry goes up to the level above as the separator
// after it. At the end each level's last page, below the root, is evened out with the page
// before it when it holds fewer than half a page of keys (the one before rewritten in place, the
// last in a new page), and the root is written last.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"

namespace db {

void NtxIndex::buildTree(std::vector<Entry> entries) {
  for (Entry& entry : entries) entry.first.resize(header_.keySize, '\0');  // as a page holds it
  std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
    return compare(a.first, a.second, b.first, b.second) < 0;
  });
  takePagesAgain();
  std::vector<BuildLevel> levels(1);
  Item item{};
  for (const Entry& entry : entries) {
    item.record = entry.second;
    std::memcpy(item.key.data(), entry.first.data(), header_.keySize);
    addToLevel(levels, 0, item);
  }
  header_.root = finishLevels(levels);
  header_.nextFree = 0;
  path_.clear();
}

// In a staging the journal holds the old pages as they were: the new tree takes them again from
// the first. An empty tree (a new index) gives its root: it holds nothing to keep.
void NtxIndex::takePagesAgain() {
  if (isStaging()) {
    reuseNext_ = kNtxPageSize;
    reuseEnd_ = static_cast<uint32_t>(
        std::min<uint64_t>(fileSize_ / kNtxPageSize * kNtxPageSize, detail::kLastPageAt));
    rebuiltEnd_ = kNtxPageSize;  // the header's page
    return;
  }
  const Page& root = page(header_.root);
  if (count(root) == 0 && child(root, 0) == 0) {
    reuseNext_ = header_.root;
    reuseEnd_ = header_.root + kNtxPageSize;
  }
}

// The item into the page being filled at level; a full page is written first, and the item goes
// up with it as its left child.
void NtxIndex::addToLevel(std::vector<BuildLevel>& levels, size_t level, Item item) {
  for (;; ++level) {
    if (level == levels.size()) levels.emplace_back();
    BuildLevel& at = levels[level];
    if (at.filling.items.size() < header_.maxItems) {
      at.filling.items.push_back(item);
      return;
    }
    at.filling.last = item.child;
    at.writtenAt = allocatePage();
    writeNode(at.writtenAt, at.filling);
    std::swap(at.written, at.filling);
    at.filling.items.clear();
    item.child = at.writtenAt;
  }
}

// Writes the pages being filled, from the leaves up; the root's offset.
uint32_t NtxIndex::finishLevels(std::vector<BuildLevel>& levels) {
  uint32_t below = 0;  // the last page of the level below
  for (size_t level = 0;; ++level) {
    Node& last = levels[level].filling;
    last.last = below;
    if (level + 1 == levels.size() || last.items.size() >= header_.halfPage) {
      below = allocatePage();
      writeNode(below, last);
      if (level + 1 == levels.size()) return below;
      continue;
    }
    // The separator between the page written before and this one: the last item of the nearest
    // page above that holds any (those between went up whole with it).
    Item* separator = nullptr;
    for (size_t up = level + 1; !separator; ++up)
      if (!levels[up].filling.items.empty()) separator = &levels[up].filling.items.back();
    Node& before = levels[level].written;
    std::vector<Item>& items = before.items;
    items.push_back({before.last, separator->record, separator->key});
    items.insert(items.end(), last.items.begin(), last.items.end());
    const size_t mid = items.size() / 2;  // as a split divides a page
    separator->record = items[mid].record;
    separator->key = items[mid].key;
    last.items.assign(items.begin() + mid + 1, items.end());
    before.last = items[mid].child;
    items.resize(mid);
    writeNode(levels[level].writtenAt, before);  // its parent still names it
    below = allocatePage();
    writeNode(below, last);
  }
}

}  // namespace db
