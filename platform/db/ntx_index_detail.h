#pragma once
// Shared by the parts of NtxIndex (not for other callers): the bound on the tree's depth, the
// error for a damaged file and the descent from the root.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/ntx_index.h"

namespace db::detail {

inline constexpr int kMaxDepth = 32;  // deeper than any real tree: a loop

// Raises EG_CORRUPTION for the index at path.
[[noreturn]] void damaged(const std::string& what, const std::string& path = {});

}  // namespace db::detail

namespace db {

// Descends to the first entry that `before` does not place ahead of the target, recording
// (page, slot) on every level; the path ends in a leaf.
template <class Before>
void NtxIndex::descend(std::vector<std::pair<uint32_t, int>>& path, Before before) {
  path.clear();
  uint32_t offset = header_.root;
  for (;;) {
    if (path.size() >= detail::kMaxDepth) detail::damaged("loop in the index tree", this->path());
    const Page& p = page(offset);
    int n = count(p), i = 0;
    while (i < n && before(p, i)) ++i;
    path.push_back({offset, i});
    uint32_t c = child(p, i);
    if (c == 0) return;
    offset = c;
  }
}

}  // namespace db
