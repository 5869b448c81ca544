// The record-lock set: stretches join when they touch, a removal splits one, and the nearest
// held records either side are found.
#include "platform/db/write_path/record_ranges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Stretches = std::vector<std::pair<uint32_t, uint32_t>>;

// Copies the set's stretches into a vector of pairs so that EXPECT_EQ can compare and print them.
Stretches stretches(const db::RecordRanges& set) {
  return Stretches(set.ranges().begin(), set.ranges().end());
}

TEST(RecordRanges, StretchesJoinAndSplit) {
  db::RecordRanges set;
  set.insert(10, 10);
  set.insert(12, 14);
  EXPECT_EQ(stretches(set), (Stretches{{10, 10}, {12, 14}}));
  set.insert(11, 11);  // touches both
  EXPECT_EQ(stretches(set), (Stretches{{10, 14}}));
  set.insert(20, 25);
  set.insert(13, 21);  // overlaps both
  EXPECT_EQ(stretches(set), (Stretches{{10, 25}}));
  // Erasing 10 trims the front to 11-25, erasing 17 splits it into 11-16 and 18-25, and erasing 25
  // trims the end to 18-24.
  EXPECT_TRUE(set.erase(10));
  EXPECT_TRUE(set.erase(17));
  EXPECT_TRUE(set.erase(25));
  // A record no longer held, or never held, reports false.
  EXPECT_FALSE(set.erase(17));
  EXPECT_FALSE(set.erase(30));
  EXPECT_EQ(stretches(set), (Stretches{{11, 16}, {18, 24}}));
  EXPECT_EQ(set.last(), 24u);
  for (uint32_t r : {11u, 16u, 18u, 24u}) EXPECT_TRUE(set.contains(r)) << r;
  for (uint32_t r : {1u, 10u, 17u, 25u}) EXPECT_FALSE(set.contains(r)) << r;
}

TEST(RecordRanges, NearestHeldEitherSide) {
  db::RecordRanges set;
  // An empty set answers 0 for below, above and last, so 0 stands for no record.
  EXPECT_EQ(set.below(5), 0u);
  EXPECT_EQ(set.above(5), 0u);
  EXPECT_EQ(set.last(), 0u);
  set.insert(3, 4);
  set.insert(10, 12);
  // Each case maps a record to its nearest held record below and above it, excluding the record
  // itself: 4 gives 3 and 10, and 12 gives 11 and 0.
  const std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> cases = {
      {1, {0, 3}},    {3, {0, 4}},   {4, {3, 10}},  {7, {4, 10}},
      {11, {10, 12}}, {12, {11, 0}}, {20, {12, 0}},
  };
  for (const auto& [record, nearest] : cases) {
    EXPECT_EQ(set.below(record), nearest.first) << record;
    EXPECT_EQ(set.above(record), nearest.second) << record;
  }
}

}  // namespace
