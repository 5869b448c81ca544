#pragma once
// The tree of an index file as its pages lay it out, read straight from the file: for each level
// from the root down, the keys each page holds and the offset it stands at, pages in key order.
//
//   test::NtxShape shape = test::ntxShape(dir / "key.ntx");
//   EXPECT_EQ(shape.keys, test::ntxShape(reference).keys);

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace test {

struct NtxShape {
  std::vector<std::vector<int>> keys;
  std::vector<std::vector<uint32_t>> pages;
  std::set<size_t> leafLevels;  // the levels that hold a leaf (a page without children)
};

// Raises std::runtime_error for a page outside the file or a tree deeper than any real one.
NtxShape ntxShape(const std::filesystem::path& index);

// What keeps a tree from being as a whole build packs it (a line each; empty when none): the
// leaves all on the last level; below the root each level's pages full (maxItems keys) but for
// its last two, which hold at least halfPage each.
std::string packingProblems(const NtxShape& shape, int maxItems, int halfPage);

}  // namespace test
