// Settling a table whose last batch could be neither kept whole nor undone (pager.h): rows the
// disk lost or tore are blanked and deleted, changed rows it tore put back as they were, and
// every index is brought in line with the table's rows, before anything writes to it.

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/servers/db_server_detail.h"
#include "platform/db/servers/server_status.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/error.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// Takes again the locks a table holds once the writer locks over them are released.
class Relock {
 public:
  explicit Relock(DbfTable& table) : table_(table) {}
  ~Relock() { table_.relock(); }
  Relock(const Relock&) = delete;
  Relock& operator=(const Relock&) = delete;

 private:
  DbfTable& table_;
};

// A row the disk lost (a power cut kept a file's new size and not its pages) reads as zeros,
// its first byte the old end-of-file mark where that was kept; no writer leaves a row so.
bool lostRow(std::string_view row) {
  return (row[0] == '\0' || row[0] == '\x1A') && row.find_first_not_of('\0', 1) == row.npos;
}

// A row of the batch the disk tore: what a lost page leaves (zeros, the old end-of-file mark)
// beside what was kept. No writer leaves a zero byte in a row, or a mark other than these two.
bool tornRow(std::string_view row) {
  return (row[0] != ' ' && row[0] != '*') || row.find('\0') != row.npos;
}

// The records that hold bytes of the kept journal's batch other than those it wrote (by the
// journal's fingerprints): another program's since, or what the disk lost of the batch's.
std::unordered_set<uint32_t> rowsUnlikeTheBatch(DbfTable& table, uint32_t count,
                                                const Pager::KeptTable& kept) {
  std::unordered_set<uint32_t> rows;
  const uint64_t start = table.headerSize(), size = table.recordSize();
  std::string bytes;
  for (const Pager::WrittenPiece& piece : kept.pieces) {
    const uint64_t end = piece.offset + piece.length;
    if (end <= start) continue;  // the header
    bytes.resize(piece.length);
    bytes.resize(table.file().readAt(piece.offset, bytes.data(), bytes.size()));
    if (fingerprint(bytes) == piece.print) continue;
    const uint64_t last = std::min<uint64_t>((end - 1 - start) / size + 1, count);
    for (uint64_t rec = (std::max(piece.offset, start) - start) / size + 1; rec <= last; ++rec)
      rows.insert(static_cast<uint32_t>(rec));
  }
  return rows;
}

// What a row shows of a change of the batch, piece by piece along the file's blocks.
enum class Shows { Before, After, Mixed, Neither };

Shows pieceWise(const JournalWrite& change, std::string_view row) {
  bool before = false, after = false, neither = false;
  size_t k = 0;
  forEachBlock(change.offset, change.length, [&](uint64_t at, uint64_t length) {
    const uint64_t print = fingerprint(row.substr(at - change.offset, length));
    const bool isAfter = print == change.after[k], isBefore = print == change.before[k];
    ++k;
    after = after || (isAfter && !isBefore);
    before = before || (isBefore && !isAfter);
    neither = neither || (!isAfter && !isBefore);
  });
  if (neither) return Shows::Neither;
  return before && after ? Shows::Mixed : after ? Shows::After : Shows::Before;
}

// The rows the batch changed that a power cut tore, each with its before-image: a row whose
// pieces along the file's 4 KiB pages (each kept or lost whole) are some the batch's image and
// the others the row's before it. A row another program wrote whole reads as neither, or as one
// image throughout, and stays.
std::unordered_map<uint32_t, std::string> tornChanges(DbfTable& table, uint32_t count,
                                                      const Pager::KeptTable& kept) {
  std::unordered_map<uint32_t, std::string> torn;
  const uint64_t start = table.headerSize(), size = table.recordSize();
  std::string row;
  for (const JournalWrite& change : kept.records) {
    if (change.offset < start || change.length != size || (change.offset - start) % size != 0)
      continue;
    const uint64_t rec = (change.offset - start) / size + 1;
    if (rec > count) continue;
    table.readRecord(static_cast<uint32_t>(rec), row);
    if (pieceWise(change, row) != Shows::Mixed) continue;
    std::string before = row;  // the bytes the batch left alone are as they were
    for (const auto& [offset, image] : kept.images) {
      const uint64_t from = std::max(offset, change.offset);
      const uint64_t to = std::min(offset + image.size(), change.offset + size);
      if (from < to)
        before.replace(from - change.offset, to - from, image, from - offset, to - from);
    }
    if (pieceWise(change, before) == Shows::Before)  // proven whole, else left as it stands
      torn.emplace(static_cast<uint32_t>(rec), std::move(before));
  }
  return torn;
}

}  // namespace

bool DbServer::Settle() {
  requireOpen("Settle");
  if (!Pager::unsettled(table_->path())) return true;
  if (InBatch())  // BeginBatch settles first
    return fail(detail::serverError(rt::EG_ARG, "A batch is open"), kSettleOperation);
  try {
    requireWritable("Settle");
    flushRecord();
    settleIndexes();
  } catch (const rt::RuntimeError& e) {
    return fail(detail::namingFile(e.error(), table_->path()), kSettleOperation);
  } catch (const std::bad_alloc&) {
    return fail(
        detail::serverError(rt::EG_MEM, "Not enough memory to settle the table", table_->path()),
        kSettleOperation);
  }
  return true;
}

bool DbServer::Unsettled() const {
  return table_ && Pager::unsettled(table_->path());
}

void DbServer::settleIndexes() {
  const fs::path table = table_->path();
  Relock relock(*table_);
  RangeLock writers(table_->file(), kLockBase, kWriterLocksLength);
  if (!writers.held())
    raiseLocked("Settle", table_->lockedAsAWhole() ? "The whole table" : "A record of the table",
                table_->path());
  if (!Pager::unsettled(table)) return;  // settled by another user meanwhile
  loaded_ = synced_ = false;             // read again, and the cursors move
  const uint32_t count = table_->refreshChecked();
  std::vector<NtxIndex*> indexes;
  for (auto& index : indexes_) indexes.push_back(index.get());
  for (const fs::path& named : Pager::keptIndexes(table)) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(named, error)) &&
        std::none_of(indexes.begin(), indexes.end(),
                     [&](NtxIndex* open) { return fs::equivalent(named, open->path(), error); })) {
      // Named as the kept journal: the merge, which opens every index of the table, tells the
      // clerk to remove it.
      rt::Error notOpen = rt::makeError(
          rt::EG_OPEN, "DBFNTX", "Settle",
          "The index " + named.filename().string() + " of the interrupted batch is not open",
          keptJournalPath(table).string());
      notOpen.subCode = kNamesAFileNotOpen;
      throw rt::RuntimeError(notOpen);
    }
  }
  openBatch();
  try {
    blankLostRows(count);
    for (NtxIndex* index : indexes) {
      index->beginUpdate();  // its lock, to the end of the batch
      std::vector<NtxIndex::Entry> entries = entriesOf(*index, count);
      if (!inLine(*index, entries)) index->buildTree(std::move(entries));
      index->endUpdate();
    }
  } catch (...) {
    for (NtxIndex* index : indexes) index->endUpdate();
    AbortBatch();
    throw;
  }
  if (!EndBatch()) rt::raise(LastError());
  Pager::markSettled(table);
  // Only once the batch's journal is gone for good: a journal left would name the old size.
  if (pager_->state() != Pager::State::Idle || pager_->notice()) return;
  for (NtxIndex* index : indexes) {
    try {
      index->cutToRebuiltTree();
    } catch (const rt::RuntimeError&) {
      // The file keeps pages no one reads: the index is settled all the same.
    }
  }
}

// Each row lost or torn becomes a blank row marked deleted, as the other programs leave a row
// they remove, and each changed row torn gets its before-image back (a re-run writes it whole);
// a row of the batch's place that another program wrote whole stays.
void DbServer::blankLostRows(uint32_t count) {
  const Pager::KeptTable kept = Pager::keptTableWrites(table_->path());
  const std::unordered_set<uint32_t> unlike = rowsUnlikeTheBatch(*table_, count, kept);
  const std::unordered_map<uint32_t, std::string> torn = tornChanges(*table_, count, kept);
  std::string bytes, blank;
  for (uint32_t rec = 1; rec <= count; ++rec) {
    table_->readRecord(rec, bytes);
    if (auto before = torn.find(rec); before != torn.end()) {
      table_->writeRecord(rec, before->second, bytes);
      continue;
    }
    if (!lostRow(bytes) && !(unlike.count(rec) && tornRow(bytes))) continue;
    if (blank.empty()) {
      blank = table_->blankRecord();
      blank[0] = '*';
    }
    table_->writeRecord(rec, blank, bytes);
  }
}

bool DbServer::inLine(NtxIndex& index, std::vector<NtxIndex::Entry>& expected) {
  std::vector<NtxIndex::Entry> found;
  try {
    for (bool more = index.first(); more; more = index.next()) {
      if (found.size() == expected.size()) return false;
      found.emplace_back(index.currentKey(), index.currentRecord());
    }
  } catch (const rt::RuntimeError& e) {
    if (e.error().genCode != rt::EG_CORRUPTION) throw;
    return false;  // a damaged tree
  }
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  return found == expected;
}

}  // namespace db
