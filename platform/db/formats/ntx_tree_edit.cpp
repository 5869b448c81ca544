// NtxIndex: inserting and removing entries, with page splits and the mending of emptied
// pages.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"

namespace db {

using detail::damaged;
using detail::kMaxDepth;

void NtxIndex::insert(std::string_view key, uint32_t record) {
  Path& path = edit_;
  descend(path, [&](const Page& p, int i) {
    return compare(keyAt(p, i), recordAt(p, i), key, record) < 0;
  });
  if (insertIntoLeaf(path.back().first, path.back().second, key, record)) {
    path_.clear();
    return;
  }
  Item up{0, record, {}};
  std::memcpy(up.key.data(), key.data(), std::min(key.size(), up.key.size()));
  auto& [node, left, right, root] = nodes_;
  while (!path.empty()) {
    auto [at, slot] = path.back();
    path.pop_back();
    readNode(at, node);
    node.items.insert(node.items.begin() + slot, up);
    if (node.items.size() <= header_.maxItems) {
      writeNode(at, node);
      path_.clear();
      return;
    }
    size_t mid = node.items.size() / 2;
    left.items.assign(node.items.begin(), node.items.begin() + mid);
    left.last = node.items[mid].child;
    up = node.items[mid];
    right.items.assign(node.items.begin() + mid + 1, node.items.end());
    right.last = node.last;
    uint32_t leftAt = allocatePage();
    writeNode(leftAt, left);
    writeNode(at, right);
    up.child = leftAt;
  }
  root.items.assign(1, up);  // the root split: a new root above it
  root.last = header_.root;
  uint32_t rootAt = allocatePage();
  writeNode(rootAt, root);
  header_.root = rootAt;
  path_.clear();
}

bool NtxIndex::remove(std::string_view key, uint32_t record) {
  Path& path = edit_;
  if (!findEntry(path, key, record)) return false;
  auto [offset, found] = path.back();
  path_.clear();
  Node& node = nodes_[0];
  Node& leaf = nodes_[1];
  readNode(offset, node);
  bool emptied;  // the page that lost an entry
  if (node.items[found].child == 0) {
    node.items.erase(node.items.begin() + found);
    writeNode(offset, node);
    emptied = node.items.empty();
  } else {  // take the entry just before it from its leaf
    uint32_t down = node.items[found].child;
    for (;;) {
      if (path.size() >= kMaxDepth) damaged("loop in the index tree", this->path());
      const Page& p = page(down);
      int n = count(p);
      path.push_back({down, n});
      if (child(p, n) == 0) break;
      down = child(p, n);
    }
    readNode(down, leaf);
    node.items[found].key = leaf.items.back().key;
    node.items[found].record = leaf.items.back().record;
    leaf.items.pop_back();
    writeNode(offset, node);
    writeNode(down, leaf);
    emptied = leaf.items.empty();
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
