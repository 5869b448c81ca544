#pragma once
// The write-batch protocol of a table: staging, the rollback journal, commit and recovery.
//
// Locks (byte ranges beyond the end of the file, the shared scheme of the office's programs):
//   table  1,000,000,000              header lock: held by an append, and by a batch from its
//                                     first append until it commits (no one else appends then)
//   table  1,000,000,000 + recno      record lock: a batch holds each record it changes, and the
//                                     records it appends, until it commits; records between two
//                                     it changes at most 16 apart are locked with them, and the
//                                     next 16 of the table as it walks up (one kernel entry for
//                                     the stretch, fewer calls), unless another user holds one
//   table  1,000,000,001 ..2,000,000,000  file lock: a batch never takes it
//   table  2,000,000,001              commit lock, ours alone: one batch journal at a time
//   .ntx/.dbt 1,000,000,000           index / memo lock: a batch holds it from its first change
//                                     of that file until it commits
// Everything a batch changes is read after the lock that covers it is held (pages cached
// before an index lock are dropped when it is taken).
//
// Staging: a batch's pending writes to each file live in that file's Staging (staging.h), each
// region (a record, an index page, the memo chains, a header) by its offset with the before-
// image its stager read; the table, its indexes and its memo file stage there, read what they
// staged back from there, and keep only their file formats. At commit they hand their
// Staging's writes (staged()) to commit(), which journals and writes exactly those.
//
// Commit, in this order: take the commit lock; refuse when a journal is present (a writer
// died: the next open or batch settles it); write the journal under a passing name, rename it
// into place, sync it and the folder; write the files (each file's header last), sync them;
// remove the journal and sync the folder. The removal is the commit point. (A power cut
// before the journal is synced may leave it torn; no file has changed then, and it is set
// aside as damaged at the next open.) The syncs of a step (the journal and the folder; the
// files) go to the disk together, on threads kept for the program's life (together.h): no
// thread is started per batch. Each step waits for the one before, so a batch costs three
// waits for the disk whatever it holds.
//
// A table's records are written only where their bytes change: the office's programs write a
// record whole, so one that wrote a record since also wrote the bytes a region holds, and the
// region tells it as the whole record would. An index page is written whole: another writer's
// change to a page need not touch the bytes a batch changed in it, and only the whole page
// shows it. The journal has a region for each change that carries its before-image and one
// for each stretch of other consecutive changes; it is written from the stagers' memory, not
// copied. A failure before the commit point puts the before-images back under the locks still
// held and removes the journal; when that fails too the pager is Failed: no further batch,
// the journal stays on disk.
//
// Recovery, at an open and before a batch, when a journal is present: take the table's
// writer locks (header, records, file lock and the commit lock, as one range), read the
// journal again and check it is the one found, take the lock of every other file it names.
// The journal names only the table's own files (the table, its memo, indexes) by plain name
// in the table's folder. Each block a region touches must hold the batch's before-image or
// its after-image (by fingerprint), and each file's size must lie between the batch's sizes
// before and after: then a batch written whole is kept, one cut short is rolled back (before-
// images written, files cut back, never lengthened). A journal that is damaged, unreadable,
// foreign, or whose files another program has written over or past, is renamed aside
// ("<name>.jnl.kept"), nothing is written, and the open fails naming the table and the kept
// journal.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/file_io.h"
#include "platform/db/journal.h"

namespace db {

inline constexpr uint64_t kCommitLock = 2'000'000'001;

// A descriptor of the file that the caller holds open (read-write), or nullptr.
using HeldFile = std::function<FileIo*(const std::filesystem::path&)>;

enum class Recovery { None, Kept, RolledBack };

class Pager {
 public:
  enum class State { Idle, Open, Failed };

  explicit Pager(std::filesystem::path table);
  State state() const { return state_; }
  // Why the pager is Failed.
  const std::string& failure() const { return failure_; }

  // Idle -> Open; raises EG_WRITE when Failed.
  void begin();
  // Open -> Idle: the batch is forgotten, nothing was written.
  void abort();
  // Commits the staged files (the caller holds the locks of what they change) through the
  // journal; Idle afterwards. Raises rt::RuntimeError when the batch is not written: the files
  // are then as before it, or the pager is Failed and the journal stays for the next open.
  void commit(FileIo& table, std::vector<StagedFile> files);

  // Settles a journal left by a writer that died (see above). Raises EG_LOCK when a lock
  // stays refused (the journal stays), EG_CORRUPTION when it is set aside or the files cannot
  // be restored, EG_OPEN when a file cannot be opened.
  static Recovery recover(const std::filesystem::path& table, const HeldFile& held = {});

 private:
  std::filesystem::path table_;
  std::filesystem::path journal_;
  State state_ = State::Idle;
  std::string failure_;
};

}  // namespace db
