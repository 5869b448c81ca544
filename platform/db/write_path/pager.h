#pragma once
// The write-batch protocol of a table: staging, the rollback journal, commit and recovery.
//
// Invariants (the protocol below; TAXSYNC_CHECK states them where they hold, checked in the
// checking build):
//   1. A pager's steps run in its states (Pager::State, the batch's life): begin from Idle or
//      JournalLeft (a Failed pager refuses), a commit from Open, through Journaled and Written
//      back to Idle, to JournalLeft when the written batch's journal cannot be removed, or to
//      Failed when a failed batch cannot be undone.
//   2. No file of a batch changes before its journal stands whole under its own name, synced
//      with its folder; the journal's removal, after every file is synced, is the commit point.
//   3. A file's header (its first 32 bytes) is written once all its other changes are synced.
//   4. Nothing is written into a hole another program cut: before each write a file holds at
//      least what the batch found and has written to it, and after the writes and syncs it holds
//      all of it; else the batch is undone. Each write begins inside that, or past the file's old
//      end less than a page past it (a file that ends inside a page grows by whole pages from the
//      next page edge: the bytes between are zeros, no one's).
//   5. An undo (a failed batch's, a recovery's) writes only before-images, only inside each
//      file's size before the batch and inside what the file holds now, and lengthens nothing:
//      the headers' before-images, synced, then the rest's, synced, then the files cut back,
//      synced.
//   6. Recovery applies a journal only when it is whole, bounded (no larger than a batch of the
//      files it names writes, journal.h's journalBound, before a byte of it is believed past its
//      head; every count and length within its own bytes and the sizes it records), names only
//      the table's own files (in the table's folder: the table, its memo, indexes its opener
//      names), its writers' locks are held, and the files show nothing but the batch:
//      each block of its regions the batch's before- or after-image (past the old end also
//      absent, zeros, or at the file's end a prefix of the batch's writes), each size between
//      the batch's, no header written beside part of the rest written and part not. Any other
//      journal is set aside (as the kept journal, never applied), and the table takes no batch
//      until it is settled.
//   7. Settling writes a row back only where the kept journal proves it the batch's: a row lost
//      or torn of those it appended is blanked and deleted, a row it changed that reads, piece
//      by piece along the file's 4 KiB pages, part its image and part the one before gets the
//      one before back; a row another program wrote whole (neither, or one image throughout)
//      stays.
//
// Locks (byte ranges beyond the end of the file, the shared scheme of the office's programs):
//   table  1,000,000,000              header lock: held by an append, and by a batch from its
//                                     first append, or from LockAppends before the look-ups
//                                     that decide its appends, until it commits (no one else
//                                     appends then: a key found missing under it stays so)
//   table  1,000,000,000 + recno      record lock: a batch holds each record it changes, and the
//                                     records it appends, until it commits; records between two
//                                     it changes at most kBatchLockBridge apart are locked with
//                                     them, and as many next records of the table as it walks
//                                     up (one kernel entry for the stretch, fewer calls), unless
//                                     another user holds one; appends lock many records ahead
//   table  1,000,000,001 ..2,000,000,000  file lock: a batch never takes it
//   table  2,000,000,001              commit lock, ours alone: one batch journal at a time
//   .ntx   1,000,000,000              index lock: a batch holds it from its first change of
//                                     that file until it commits
//   .dbt   0                          memo lock (the first byte, as the other programs take it):
//                                     held while one text's blocks are chosen and written, in a
//                                     batch too, never while another lock is waited for; a batch
//                                     writes its texts at once, in new blocks past the others,
//                                     forces them to disk before it commits the records naming
//                                     them, and leaves them unnamed when it is undone (as a
//                                     replaced text is left)
// Everything a batch changes is read after the lock that covers it is held. An index's pages
// cached before its lock are kept when, under the lock, its header shows no update but ours
// since they were read (every writer of the format counts its updates in the header: the
// count and root as our last commit left them, the file's size unchanged); else they are
// discarded. So a writer alone on an index reads its pages once, not again at each batch.
//
// Staging: a batch's pending writes to each file live in that file's Staging (staging.h), each
// region (a record, an index page, a header) by its offset with the before-image its stager
// read; the table and its indexes stage there, read what they
// staged back from there, and keep only their file formats. At commit they hand their
// Staging's writes (staged()) to commit(), which journals and writes exactly those.
//
// Commit, in this order: take the commit lock; refuse when a journal is present (a writer
// died: the next open or batch recovers it); remove a stale passing name,
// create the journal new under it (never through a link), rename it into place, sync it and the
// folder; write each file's changes but its header, sync them; write the headers, sync them (so
// that no power cut keeps a header naming what the disk lost); remove the journal and sync the
// folder. The removal is the commit point; once every file is synced the batch is written
// whatever fails next: a removal that fails leaves the pager JournalLeft (the journal, of a batch
// written whole, goes at the next batch's recovery or the next open), and a failure after it (the
// folder's sync) leaves it Idle; both are logged and told (notice()). (A power cut before the
// journal is synced may leave it torn; no file has changed then, and it is set aside as damaged at
// the next open.) The syncs of a step (the journal and the folder; the files) go to the disk
// together, on threads kept for the program's life (together.h): no thread is started per batch.
// Each step waits for the one before, so a batch costs four waits for the disk whatever it holds
// (five with memo texts, synced before the commit).
//
// A table's records are journaled only where their bytes change: the office's programs write a
// record whole, so one that wrote a record since also wrote the bytes a region holds, and the
// region tells it as the whole record would. A changed record is written from its first changed
// byte to its last (to its end or start where the record beside it changed too, so that records
// side by side go in one write), the bytes between as they stand under its lock; one written back
// unchanged is not written. Changes a few records apart go in one write too where the batch holds
// every record between (its locks' stretches, StagedFile::held): the bytes between are read and
// written back as they stand under those locks, inside the file's old size; a record another user
// holds is never written. Bytes written back as they stand need no region: a torn write of them
// leaves them as they were, and recovery, settling and an undo never look at them. An index page is
// journaled whole: another writer's change to a page need not touch the bytes a batch changed in
// it, and only the whole page shows it. The journal has a region for each change that carries its
// before-image and one for each stretch of other consecutive changes; it is written from the
// stagers' memory, not copied. A failure before the commit point puts the before-images back under
// the locks still held and removes the journal (one not removed names the files as they are: the
// next batch or open removes it); when putting them back fails too the pager is Failed: no further
// batch, the journal stays on disk. Nothing a batch writes lies outside its table's folder.
//
// Recovery, at an open and before a batch, when a journal is present: take the table's
// writer locks (header, records, file lock and the commit lock, as one range), read the
// journal again and check it is the one found, take the lock of every other file it names.
// A journal is read only as a regular file of its own name (a link by that name is unreadable,
// at once, and set aside; a FIFO, device or folder is no journal: none is renamed over it). A
// journal's name (".jnl", ".jnl.new", ".jnl.kept",
// ".jnl.settled") that something other than a file or a link holds where a step must create,
// replace or remove it is left alone: the step fails naming it (kInAJournalsPlace, journal.h),
// for the clerk to remove. The journal names only the table's own files (the table,
// its memo, indexes) by plain name in the table's folder. An index is the table's when the
// table's opener names it (the index files it names at the open, and those it has open at a
// batch); a journal naming another index is set aside, never applied. (An opener that names none
// takes the indexes the journal names as the table's.) A journal larger than the bound its head
// gives (journal.h's journalBound, each size it records no larger than its file now) is never read
// past its head: it is set aside unread, and a commit whose journal would pass that bound fails
// before it writes anything. Each block a region touches must hold the batch's before-image or its
// after-image (by fingerprint; a block past the file's old end may also be absent, or zeros where a
// power cut lost it and kept the size, or end with the file after whole writes of the batch, each
// as written (journal.h): a write refused or cut short between two), each file's size must lie
// between the batch's sizes before and after: a disk keeps a batch's unsynced writes in any order,
// so any mix of the two images is the batch's own, whatever the disk's pages hold besides (an
// index's first 4 KiB hold its header and three tree pages). One mix is not: a file's header read
// as the batch wrote it beside part of the rest written and part not (the header follows the rest
// to disk, and a roll-back puts it back first, so only another program, whose update count matched
// ours, leaves that; a header beside nothing else of the batch is the batch's, which a disk kept
// out of order). Then a batch written whole is left as it is, one cut short is rolled back: the
// headers' before-images written and synced, then the rest's, then the files cut back (never
// lengthened), so that a power cut inside the roll-back leaves what a batch cut short leaves, never
// a header counting what the disk lost, and the next open rolls back again.
//
// A batch that can be neither left whole nor undone: its journal is damaged, unreadable, foreign,
// or another program has written over or past its files since (the other programs know nothing of
// journals, and their rows are never cut away). Its journal is never applied: it is set aside as
// the table's kept journal "<name>.jnl.kept", and the table is unsettled: it opens (with an index
// whose tree the batch left damaged too), reads as it stands (an index entry naming a record past
// the table's end, which a power cut can leave when it keeps an index's pages and not the
// table's, is no row), and takes no batch until it is settled (single writes outside batches, the
// browser's, look no row up and are not held back). The program settles it itself rather than leave
// it to the clerk; settling (DbServer::Settle; before every batch, and by the merge for each live
// table before its first pass) is done by a writer that has open every index the kept journal names
// (when it is the table's own journal; one of another table's names none): it holds the writer
// locks and the lock of each index it has open, reads the table's count and size again (a table
// shorter than its header's records stays unsettled), and brings each index in line with it: an
// index that does not hold exactly the keys of the table's records (one entry for each, none else;
// a damaged tree counts as not in line) gets a new tree built from the table, as one batch through
// the journal. Then the kept journal is renamed "<name>.jnl.settled" (one per table, the last),
// and, once that batch's journal is gone, each index rebuilt so is cut, under its lock and unless
// written since, to the end of its new tree, as a fresh index ends (the pages past it are no one's:
// cut or not, the file holds the same tree, so the cut needs no journal). So every row on disk, the
// interrupted batch's included, is seen through every index before anything looks a row up to
// write: a re-run finds what the batch wrote and writes nothing twice. A settling that cannot be
// done (a lock refused, an index the journal names not open, a table shorter than its header)
// writes nothing, leaves the table unsettled and says why; the next settling tries again. At most
// one kept journal is pending per table: a journal set aside while one is pending is removed, the
// pending one standing for both (the settling checks every record, not only those the journals
// name). The rows the interrupted batch wrote stay as written (their count is written after them).
// A row the disk lost whole (a size kept over lost pages reads as zeros, which another program
// appending by the size counts) is blanked and deleted, and so is one of the batch's rows that a
// power cut tore (its bytes not what the kept journal's fingerprints say the batch wrote). A row
// the batch changed that a power cut tore (each 4 KiB page kept or lost on its own: its pieces, by
// the journal's fingerprints of each, part the batch's and part as they were) gets its before-image
// back, so that a re-run finds it unwritten and writes it whole; a torn row stays only where the
// kept journal cannot be read (or, changed, where it is one of the build before, which kept no
// fingerprints of whole rows).
//
// Before appending, a batch reads the table's count and size again under the header lock: a
// file shorter than its header's records is an error, and no record is written into a hole.
// Its commit reads each file's size again once the journal is in place, before each write and
// after the syncs: a file another program has cut shorter than the batch found it (or than what
// the batch wrote to it) fails the batch, which is undone as far as the file still reaches
// (EG_CORRUPTION, "File shorter than the batch found it"). A cut that falls between the last
// size read and the write itself, a few microseconds, is not seen: no write of the system
// refuses to lengthen a file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"

namespace db {

inline constexpr uint64_t kCommitLock = 2'000'000'001;
// The writer locks of a table as one range: header, records, file lock and commit lock.
inline constexpr uint64_t kWriterLocksLength = kCommitLock + 1 - kLockBase;
// The record locks' bridge (above): records this close are locked as one stretch.
inline constexpr uint32_t kBatchLockBridge = 16;
// A batch that has held its locks this long lets other users have a turn (DbServer::BatchDue),
// unless set otherwise (SetBatchTurn).
inline constexpr std::chrono::milliseconds kBatchTurn{50};
// How often recovery reads a journal again that changes under it before it gives up.
inline constexpr int kJournalRereads = 3;

// A descriptor of the file that the caller holds open (read-write), or nullptr.
using HeldFile = std::function<FileIo*(const std::filesystem::path&)>;

class Pager {
 public:
  // A batch's life: each step checks on entry that the batch is in the state it needs.
  enum class State {
    Idle,         // no batch: begin() opens one
    Open,         // its changes are staged: commit() journals them, or abort() drops them
    Journaled,    // its journal stands whole under its own name, synced with its folder: the
                  // files may change
    Written,      // every file written and synced, each header once the rest of it was: the
                  // journal's removal commits it, and the pager is Idle again
    JournalLeft,  // written, its journal not removed: the next batch (after recovery, which
                  // finds it whole and removes it) or open removes it
    Failed,       // a failed batch could not be undone: no further batch; the journal stays
                  // for the next open's recovery
  };

  explicit Pager(std::filesystem::path table);
  State state() const { return state_; }
  // Why the pager is Failed.
  const std::string& failure() const { return failure_; }
  // What failed once the last commit's files were written and synced, logged (a warning: the
  // batch is written; its OS code kept); nullopt when nothing did.
  const std::optional<rt::Error>& notice() const { return notice_; }

  // Idle -> Open; raises EG_WRITE when Failed.
  void begin();
  // Open -> Idle: the batch is dropped: nothing was written.
  void abort();
  // Commits the staged files (the caller holds the locks of what they change) through the
  // journal; Idle afterwards, or JournalLeft when written but its journal not removed (told in
  // notice()). Raises rt::RuntimeError when the batch is not written: the files are then as
  // before it, or the pager is Failed and the journal stays for the next open.
  void commit(FileIo& table, std::vector<StagedFile> files);

  // Recovers a journal left by a writer that died, or by a batch written whose journal was not
  // removed (see above): left whole, rolled back or set aside. Whether a journal was found (its
  // table's writer locks were taken then, over any the caller holds on `held` descriptors).
  // Raises EG_LOCK when a lock stays refused (the journal stays), EG_CORRUPTION when the files
  // cannot be restored or the journal cannot be set aside, EG_OPEN when a file cannot be opened;
  // a refusal of the system keeps its OS code.
  // indexes: the index files the table's opener names or has open (plain names in its folder);
  // none: every index the journal names is taken as the table's.
  static bool recover(const std::filesystem::path& table, const HeldFile& held = {},
                      const std::vector<std::string>& indexes = {});

  // Whether the table is unsettled: its kept journal is pending.
  static bool unsettled(const std::filesystem::path& table);
  // The index files the kept journal names (as far as it can be read), in the table's folder;
  // none when it is not the table's own journal.
  static std::vector<std::filesystem::path> keptIndexes(const std::filesystem::path& table);
  // A piece of what the kept journal's batch wrote to the table itself, within one block.
  struct WrittenPiece {
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t print = 0;  // the fingerprint of the bytes written there
  };
  // What the kept journal's batch wrote to the table itself: its regions' pieces, the records
  // it changed whole with their pieces' fingerprints before and after (journal.h), and the
  // before-images of its regions inside the table's old size (offset, bytes).
  struct KeptTable {
    std::vector<WrittenPiece> pieces;
    std::vector<JournalWrite> records;
    std::vector<std::pair<uint64_t, std::string>> images;
  };
  // None when the kept journal is missing, unreadable, damaged or not the table's own.
  static KeptTable keptTableWrites(const std::filesystem::path& table);
  // The table is settled: its kept journal becomes the settled one. Raises EG_WRITE.
  static void markSettled(const std::filesystem::path& table);

 private:
  // The steps of commit(), in order.
  FileIo writeJournal(const EncodedJournal& encoded);
  void writeFiles(const std::vector<StagedFile>& files, const EncodedJournal& encoded);
  void removeCommitted();

  std::filesystem::path table_;
  std::filesystem::path journal_;
  State state_ = State::Idle;
  std::string failure_;
  std::optional<rt::Error> notice_;
};

}  // namespace db
