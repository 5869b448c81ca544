// The index tree under heavy inserts and removals: pages split, borrow and merge, and the
// walk stays complete and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "platform/db/formats/ntx_index.h"
#include "tests/support/temp_root.h"

namespace {

using Entry = std::pair<std::string, uint32_t>;

std::vector<Entry> walk(db::NtxIndex& index) {
  std::vector<Entry> entries;
  for (bool on = index.first(); on; on = index.next())
    entries.emplace_back(index.currentKey(), index.currentRecord());
  return entries;
}

TEST(NtxTree, InsertsAndRemovalsKeepEveryEntryInOrder) {
  test::TempRoot root;
  auto file = root.drive('c') / "tree.ntx";
  db::NtxHeader header;
  header.keyExpression = "KEY";
  header.setKeySize(6, 0);
  EXPECT_EQ(header.maxItems, 62);
  db::NtxIndex::create(file, header);
  db::NtxIndex index(file, false, false);

  std::mt19937 random(3);
  std::set<Entry> expected;
  auto key = [&] {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(random() % 5000));
    return std::string(buf);
  };
  index.beginUpdate();
  for (uint32_t r = 1; r <= 6000; ++r) {
    Entry e{key(), r};
    index.insert(e.first, e.second);
    expected.insert(e);
  }
  index.endUpdate();
  ASSERT_EQ(walk(index), std::vector<Entry>(expected.begin(), expected.end()));

  std::vector<Entry> order(expected.begin(), expected.end());
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i = 0; i < order.size(); ++i) {
    index.beginUpdate();
    EXPECT_TRUE(index.remove(order[i].first, order[i].second));
    EXPECT_FALSE(index.remove(order[i].first, order[i].second));
    index.endUpdate();
    expected.erase(order[i]);
    if (i % 997 == 0 || expected.size() < 70) {
      ASSERT_EQ(walk(index), std::vector<Entry>(expected.begin(), expected.end())) << i;
      ASSERT_EQ(index.keyCount(), expected.size());
    }
  }
  EXPECT_FALSE(index.first());

  // Backwards as well, after refilling.
  index.beginUpdate();
  for (uint32_t r = 1; r <= 500; ++r) index.insert(key(), r);
  index.endUpdate();
  std::vector<Entry> forward = walk(index), backward;
  for (bool on = index.last(); on; on = index.prev())
    backward.emplace_back(index.currentKey(), index.currentRecord());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
}

}  // namespace
