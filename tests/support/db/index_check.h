#pragma once
// Walks an index against its table, both as they stand on disk: every record the order takes
// (its FOR condition true) stands in it exactly once, under its current key, keys in index
// order; a UNIQUE order holds each such key once, under one of the records that have it.
//
//   test::IndexCheck check = test::checkIndex(dir / "roll.dbf", dir / "key.ntx");
//   EXPECT_EQ(check.problems, "");

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct IndexCheck {
  std::vector<int32_t> records;  // in index order
  std::string problems;          // empty when the index and the table agree; a line each
};

IndexCheck checkIndex(const std::filesystem::path& table, const std::filesystem::path& index);
// Several indexes of one table, the table read once.
std::vector<IndexCheck> checkIndexes(const std::filesystem::path& table,
                                     const std::vector<std::filesystem::path>& indexes);

}  // namespace test
