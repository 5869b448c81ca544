#pragma once
// What the batch of a table's kept journal (pager.h) wrote to the table, as the journal tells
// it: read only, for settling the table.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace db {

// A piece of one region the batch wrote, within one block (journal.h).
struct WrittenPiece {
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t print = 0;  // the fingerprint of the bytes written there
};

// The pieces the batch wrote to the table itself; empty when the kept journal is missing,
// unreadable, damaged or not the table's own.
std::vector<WrittenPiece> keptTableWrites(const std::filesystem::path& table);

}  // namespace db
