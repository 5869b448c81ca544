#pragma once
// The rollback journal's format: the files of one batch (the table's own, by plain name in
// the table's folder), their sizes before and after the batch, and for each region the batch
// writes its before-image and a fingerprint of the bytes written, one per 4 KiB block of the
// file. Beside them, each record or page the batch writes whole that recovery or settling must
// tell apart from another program's: a table's record it changes, and every write past a file's
// old end, with a fingerprint of each piece of it within one block, after and (for a changed
// record) before. The pager (pager.h) writes and applies journals; nothing else reads them.
// A journal is bounded before it is believed: every count and length is checked against the
// bytes left and the file's recorded sizes before anything loops over it.

#include <sys/uio.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/write_path/file_io.h"

namespace db {

// One change a batch stages: bytes to write at an offset. before: the bytes there now, when
// the stager has them (the part inside the file's size before the batch); the pager reads
// what is missing. Both view the staging's memory (staging.h), which stays until the batch ends.
struct StagedWrite {
  uint64_t offset = 0;
  std::string_view bytes;
  std::string_view before;
};

// The changes of one file and its size before the batch (what a roll-back cuts it back to).
struct StagedFile {
  FileIo* file = nullptr;
  uint64_t originalSize = 0;
  std::vector<StagedWrite> writes;
  // Another writer writes each region whole (a table's record): of a change with its
  // before-image only the bytes that differ need journaling (pager.h).
  bool onlyChanges = false;
  // The stretches [offset, end) the batch holds locked (a table's records), in offset order: the
  // bytes between two changes inside one may be written back as they stand, so that changes a
  // few records apart go in one write. None: only changes side by side share a write.
  std::vector<std::pair<uint64_t, uint64_t>> held = {};
};

// Fingerprints cover the blocks of a file that a region touches, each on its own, so that a
// write cut short between blocks is told from another program's write.
inline constexpr uint64_t kJournalBlock = 4096;

struct JournalFile {
  std::string name;  // a plain file name in the table's folder
  uint64_t sizeBefore = 0;
  uint64_t sizeAfter = 0;
};

struct JournalRegion {
  uint16_t file = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string_view before;      // inside the file's old size: its bytes there; past it: empty
  std::vector<uint64_t> after;  // one fingerprint per block touched, in order
};

// One record or page a batch writes whole, with the fingerprints of its pieces, one per block it
// touches (forEachBlock): of the bytes written, and of the bytes there before (a changed
// record's; else none).
struct JournalWrite {
  uint16_t file = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
  std::vector<uint64_t> after;
  std::vector<uint64_t> before;
};

struct Journal {
  std::string table;  // the table's file name; files[0] is the table
  std::vector<JournalFile> files;
  std::vector<JournalRegion> regions;
  std::vector<JournalWrite> writes;  // in offset order per file; none in a journal of the
                                     // build before (read still: recovery as then)
  std::deque<std::string> owned;     // before-images read for the journal
};

// Whether a region lies wholly inside the file's old size, with its before-image, or wholly past
// it, inside its new size.
bool wellFormed(const JournalRegion& region, const JournalFile& file);

// A fast 64-bit fingerprint (not a cryptographic hash).
uint64_t fingerprint(std::string_view bytes);
// The fingerprints of many byte strings (out[i] = fingerprint(in[i])), several chains worked
// at once.
void fingerprints(std::span<const std::string_view> in, std::span<uint64_t> out);

// The same fingerprint of bytes given in pieces: size is their total.
class Fingerprinter {
 public:
  explicit Fingerprinter(uint64_t size);
  void add(std::string_view bytes);
  uint64_t done() const;

 private:
  uint64_t h_;
  char carry_[8] = {};  // the start of a word the next piece completes
  size_t carried_ = 0;
};

// How many blocks [offset, offset + length) touches, worked out (length > 0, no overflow).
inline uint64_t blockCount(uint64_t offset, uint64_t length) {
  return (offset + length - 1) / kJournalBlock - offset / kJournalBlock + 1;
}

// Calls visit(offset, length) for each piece of [offset, offset + length) within one block.
template <class Visit>
void forEachBlock(uint64_t offset, uint64_t length, Visit&& visit) {
  for (uint64_t at = offset, end = offset + length; at < end;) {
    uint64_t next = std::min(end, (at / kJournalBlock + 1) * kJournalBlock);
    visit(at, next - at);
    at = next;
  }
}

// "C:/data/parcels.dbf" -> "C:/data/parcels.jnl".
std::filesystem::path journalPath(const std::filesystem::path& table);
// "parcels.jnl.kept": the journal of a batch that could be neither kept whole nor undone, while
// its table is unsettled; "parcels.jnl.settled" once the table is settled (pager.h).
std::filesystem::path keptJournalPath(const std::filesystem::path& table);
std::filesystem::path settledJournalPath(const std::filesystem::path& table);

// The sub code of the error raised when something other than a file or a link (a folder, say)
// holds one of a journal's names: nothing of ours removes or replaces it, the clerk does. Its
// file name is that name. (DBFNTX sub codes: 1 is server_status.h's kColumnsMissing.)
inline constexpr int kInAJournalsPlace = 2;
// The sub code of the error raised when the kept journal names an index the settling writer has
// not open: its file name is the kept journal's. A writer that has every index of the table open
// knows the journal is another table's, never applied: the clerk removes it.
inline constexpr int kNamesAFileNotOpen = 3;

// A journal's bytes as pieces to write one after another: its fields, and its before-images
// where they stand, viewed and not copied (the journal's memory must outlive it).
class EncodedJournal {
 public:
  explicit EncodedJournal(const Journal& journal);
  EncodedJournal(const EncodedJournal&) = delete;
  EncodedJournal& operator=(const EncodedJournal&) = delete;
  std::span<const iovec> pieces() const { return pieces_; }
  uint64_t size() const { return size_; }

 private:
  std::string fields_;  // everything but the before-images
  std::vector<iovec> pieces_;
  uint64_t size_ = 0;
  char check_[8] = {};  // the fingerprint of all before it
};

// How much of a journal's beginning is read to learn its files (a journal whose names and sizes
// do not fit in it is none of ours), and the allowance for its fields in journalBound. The fuzz
// build takes small ones, so that its inputs reach the bound.
#ifdef TAXSYNC_SMALL_JOURNAL_BOUND
inline constexpr uint64_t kJournalHead = 256;
inline constexpr uint64_t kJournalAllowance = 1024;
#else
inline constexpr uint64_t kJournalHead = uint64_t{1} << 20;
inline constexpr uint64_t kJournalAllowance = uint64_t{64} << 20;
#endif
// The most bytes a journal of one batch over these files holds: the allowance and four times the
// files' sizes before the batch (its before-images lie inside them). A commit refuses a batch
// whose journal would be larger, so a larger one is no batch's of these files.
uint64_t journalBound(std::span<const JournalFile> files);
// The files a journal names, with their sizes (the table's first), read from its first bytes;
// nullopt when they are not all there or not plain names.
std::optional<std::vector<JournalFile>> journalHeadFiles(std::string_view head);

// nullopt for bytes that are torn, damaged or not a journal; the result views `bytes`.
std::optional<Journal> decodeJournal(std::string_view bytes);
// The table a journal is of and the files it names, read as far as its bytes go, from a
// damaged one too (each a plain name); empty when not even the table's can be read.
std::vector<std::string> journalFileNames(std::string_view bytes);

}  // namespace db
