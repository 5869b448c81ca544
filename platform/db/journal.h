#pragma once
// The rollback journal of a write batch. Before the files of a batch change, the bytes the
// batch overwrites go to a journal beside the table and are forced to disk; the journal is
// removed once the changed files are on disk. A journal that no live process holds is what a
// batch that did not finish left behind: rolling it back restores every file it names.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/file_io.h"

namespace db {

// One change: bytes written at an offset. before: the bytes there now, when the caller has
// them (exactly the part inside the file's original size); the journal reads what is missing.
// Both view the stager's memory, which stays until its batch ends.
struct StagedWrite {
  uint64_t offset = 0;
  std::string_view bytes;
  std::string_view before;
};

// The changes of one file; it is cut back to originalSize when the batch is rolled back.
struct StagedFile {
  FileIo* file = nullptr;
  uint64_t originalSize = 0;
  std::vector<StagedWrite> writes;
};

// "C:/data/parcels.dbf" -> "C:/data/parcels.jnl".
std::filesystem::path journalPath(const std::filesystem::path& table);

// Journals, writes, forces to disk, removes the journal. When a write fails the files are put
// back as they were and the error (rt::RuntimeError) is raised.
void commitBatch(const std::filesystem::path& journal, const std::vector<StagedFile>& files);

// Rolls back the journal a writer of the table left when it died; false when there is none or
// a live process holds it. Before it writes anything it takes, each within the wait bound, the
// table's file lock (and a shared hold of its share byte) and the lock of every other file the
// journal names; held: the table's descriptor when the caller holds its file lock already.
// Raises EG_LOCK naming a file whose lock is refused (the journal then stays), EG_CORRUPTION
// when a file cannot be restored.
bool rollBackJournal(const std::filesystem::path& table, FileIo* held = nullptr);

}  // namespace db
