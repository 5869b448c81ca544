/*
 * Reads a table's kept journal whole and splits each region of the table itself into pieces within
 * one block, each with the fingerprint of the bytes the batch wrote there.
 */
#include "platform/db/write_path/kept_writes.h"

#include <optional>
#include <string>

#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/journal.h"
#include "platform/rt/error.h"
#include "platform/rt/symbol.h"

namespace db {

std::vector<WrittenPiece> keptTableWrites(const std::filesystem::path& table) {
  std::string bytes;
  try {
    FileIo file = FileIo::openOwn(keptJournalPath(table));
    bytes.resize(file.size());
    // A short read shrinks the buffer to what was read, leaving decodeJournal to reject torn
    // bytes.
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
  } catch (const rt::RuntimeError&) {
    return {};
  }
  const std::optional<Journal> journal = decodeJournal(bytes);
  std::vector<WrittenPiece> pieces;
  if (!journal || !rt::iequals(journal->table, table.filename().string()) ||
      !rt::iequals(journal->files[0].name, journal->table))
    return pieces;
  for (const JournalRegion& region : journal->regions) {
    if (region.file != 0) continue;
    // region.after holds one fingerprint per block touched, so the iterator advances once per
    // piece.
    auto print = region.after.begin();
    forEachBlock(region.offset, region.length, [&](uint64_t offset, uint64_t length) {
      pieces.push_back({offset, length, *print++});
    });
  }
  return pieces;
}

}  // namespace db
