// NtxIndex: inserting and removing entries, with page splits and the mending of emptied
// pages.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"
#include "platform/db/write_path/le_bytes.h"

namespace db {

using detail::damaged;
using detail::kMaxDepth;

namespace {

// Item i of a page's bytes.
const char* itemIn(const char* page, int i) {
  return page + get16(page + 2 + 2 * i);
}

// For layOut: item i as itemAt(i) gives it, in a page's form.
template <class ItemAt>
auto copying(ItemAt itemAt, int size) {
  return [itemAt, size](int i, char* to) { std::memcpy(to, itemAt(i), size); };
}

}  // namespace

void NtxIndex::insert(std::string_view key, uint32_t record) {
  Path& path = edit_;
  descendTo(path, key, record);
  path_.clear();
  if (insertIntoLeaf(path.back().first, path.back().second, key, record)) return;
  // The item going up, as a page holds it; the items of each page it goes into are read from a
  // copy of that page, which is written over.
  char* up = up_.data();
  const int size = header_.itemSize;
  put32(up, 0);
  put32(up + 4, record);
  const size_t keyBytes = std::min<size_t>(key.size(), header_.keySize);
  std::memcpy(up + 8, key.data(), keyBytes);
  std::memset(up + 8 + keyBytes, 0, header_.keySize - keyBytes);
  const char* old = copy_.data();
  while (!path.empty()) {
    const uint32_t at = path.back().first;
    const int slot = path.back().second;  // a lambda below takes it: no structured binding
    path.pop_back();
    std::memcpy(copy_.data(), page(at).data(), kNtxPageSize);
    const int n = get16(old) + 1;
    const uint32_t last = get32(itemIn(old, n - 1));
    auto itemAt = [&](int i) { return i == slot ? up : itemIn(old, i < slot ? i : i - 1); };
    if (n <= header_.maxItems) {
      layOut(at, n, copying(itemAt, size), last);
      return;
    }
    const int mid = n / 2;
    const uint32_t leftAt = allocatePage();
    layOut(leftAt, mid, copying(itemAt, size), get32(itemAt(mid)));
    layOut(at, n - mid - 1, copying([&](int i) { return itemAt(mid + 1 + i); }, size), last);
    std::memmove(up, itemAt(mid), size);
    put32(up, leftAt);
  }
  const uint32_t rootAt = allocatePage();  // the root split: a new root above it
  layOut(rootAt, 1, copying([&](int) { return up; }, size), header_.root);
  header_.root = rootAt;
}

bool NtxIndex::relayOut(uint32_t offset, int gone) {
  const char* old = copy_.data();
  const int n = get16(old) - (gone >= 0 ? 1 : 0);
  auto itemAt = [&](int i) { return itemIn(old, gone >= 0 && i >= gone ? i + 1 : i); };
  layOut(offset, n, copying(itemAt, header_.itemSize), get32(itemIn(old, get16(old))));
  return n == 0;
}

bool NtxIndex::findRecord(Path& path, uint32_t record) {
  path.clear();
  for (const Page* p = descendLeft(path, header_.root); p; p = forward(path))
    if (recordAt(*p, path.back().second) == record) return true;
  return false;
}

bool NtxIndex::remove(std::string_view key, uint32_t record) {
  Path& path = edit_;
  if (!findEntry(path, key, record) && (header_.unique || !findRecord(path, record))) return false;
  auto [offset, found] = path.back();
  path_.clear();
  std::memcpy(copy_.data(), page(offset).data(), kNtxPageSize);
  uint32_t down = get32(itemIn(copy_.data(), found));
  bool emptied;  // the page that lost an entry
  if (down == 0) {
    emptied = relayOut(offset, found);
  } else {  // take the entry just before it from its leaf
    for (;;) {
      if (path.size() >= kMaxDepth) damaged("loop in the index tree", this->path());
      const Page& p = page(down);
      int n = count(p);
      path.push_back({down, n});
      if (child(p, n) == 0) break;
      down = child(p, n);
    }
    const Page& leaf = page(down);
    const int n = count(leaf);
    if (n == 0) damaged("empty leaf page", this->path());
    char* replaced = copy_.data() + get16(copy_.data() + 2 + 2 * found);
    std::memcpy(replaced + 4, item(leaf, n - 1) + 4, header_.itemSize - 4);  // record and key
    relayOut(offset, -1);
    std::memcpy(copy_.data(), page(down).data(), kNtxPageSize);
    emptied = relayOut(down, n - 1);
  }
  if (emptied && path.size() > 1) fixUnderflow(path);
  return true;
}

// The page at the end of path has no keys left: borrow from a sibling or merge with it.
void NtxIndex::fixUnderflow(Path& path) {
  while (path.size() > 1) {
    uint32_t emptyAt = path.back().first;
    path.pop_back();
    auto [parentAt, slot] = path.back();
    Node& parent = nodes_[0];
    Node& node = nodes_[1];
    Node& sibling = nodes_[2];
    readNode(parentAt, parent);
    readNode(emptyAt, node);
    if (!node.items.empty()) return;
    auto childAt = [&](int s) {
      return s == static_cast<int>(parent.items.size()) ? parent.last : parent.items[s].child;
    };
    if (slot > 0) {
      uint32_t leftAt = childAt(slot - 1);
      Node& left = sibling;
      readNode(leftAt, left);
      Item& sep = parent.items[slot - 1];
      if (left.items.size() > 1) {
        node.items.insert(node.items.begin(), {left.last, sep.record, sep.key});
        sep.record = left.items.back().record;
        sep.key = left.items.back().key;
        left.last = left.items.back().child;
        left.items.pop_back();
        writeNode(leftAt, left);
        writeNode(emptyAt, node);
        writeNode(parentAt, parent);
        return;
      }
      left.items.push_back({left.last, sep.record, sep.key});
      left.last = node.last;
      writeNode(emptyAt, left);
      parent.items.erase(parent.items.begin() + slot - 1);
    } else {
      uint32_t rightAt = childAt(slot + 1);
      Node& right = sibling;
      readNode(rightAt, right);
      Item& sep = parent.items[slot];
      if (right.items.size() > 1) {
        node.items.push_back({node.last, sep.record, sep.key});
        node.last = right.items.front().child;
        sep.record = right.items.front().record;
        sep.key = right.items.front().key;
        right.items.erase(right.items.begin());
        writeNode(rightAt, right);
        writeNode(emptyAt, node);
        writeNode(parentAt, parent);
        return;
      }
      right.items.insert(right.items.begin(), {node.last, sep.record, sep.key});
      writeNode(rightAt, right);
      parent.items.erase(parent.items.begin() + slot);
    }
    if (!parent.items.empty() || path.size() > 1) {
      writeNode(parentAt, parent);
      if (!parent.items.empty()) return;
    } else {
      header_.root = parent.last;  // the root emptied: its only child is the new root
      changed_ = true;
      return;
    }
  }
}

}  // namespace db
