#pragma once
// Row work of the merge passes: the batched writer, the three ways of filling a live row, the
// layout checks that guard them, the count of identical rows, and the row year.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "merge/engine.h"
#include "merge/results_lines.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/result.h"

namespace merge {

// Writes to a live table go in batches: each batch holds the locks of what it changes (the
// rows it updates, the indexes it changes) and the header lock from its start (no other
// program appends a row that it has looked up and found missing), and is written (its journal
// first) when it is due or the pass ends, so the office's other programs wait only briefly
// (for a changed row, one within 16 records of it that the batch locked with it, or an
// append) and never see half a batch; the merge never waits for a row it does not change. A
// lock still refused after the wait bound, or a batch that cannot be written, throws MergeStop
// naming the table (and what holds the lock).
class LiveWriter {
 public:
  // The rows of the pass now running; a dropped batch takes its rows off them.
  void Track(PassRows& rows);
  // Before a row's lookups in the table it may write: the batch is handed over to other users
  // first when it is due, then held.
  void Hold(db::DbServer& live, std::string_view table);
  // Whether test holds for the current live row, asked again under the row's lock when it
  // does: a row that the test leaves out is not locked.
  template <class Test>
  bool LockedIf(db::DbServer& live, std::string_view table, Test&& test) const {
    if (!test()) return false;
    lock(live, table);
    return test();
  }
  // Appends a live row and makes it current; it is written whole with the batch.
  void Append(db::DbServer& live, std::string_view table) const;

  template <class Assign>
  void Write(db::DbServer& live, std::string_view table, Assign&& assign) const {
    begin(live, table);
    try {
      assign();
      live.Commit();
    } catch (const rt::RuntimeError& e) {
      refused(live, table, e);
    }
  }

  // Writes the batch and releases its locks.
  void Finish(db::DbServer& live, std::string_view table);
  // Drops the batch of a merge that stopped: the table keeps the batches that were written.
  void Abort(db::DbServer& live);
  // The number of the batch held or next begun: one more for each batch ended.
  uint64_t Batch() const { return batch_; }

 private:
  void begin(db::DbServer& live, std::string_view table) const;
  void lock(db::DbServer& live, std::string_view table) const;
  // Throws MergeStop for a lock refused to a write, rethrows any other error.
  [[noreturn]] static void refused(const db::DbServer& live, std::string_view table,
                                   const rt::RuntimeError& e);
  static std::string holder(const db::DbServer& live);
  // The stop for a table or index found damaged (cut short by another program), with the rows
  // the pass had written before.
  MergeStop damaged(std::string_view table, const rt::Error& e, const std::string& file) const;
  PassRows* rows_ = nullptr;
  PassRows written_;  // the counts as of the last batch written
  uint64_t batch_ = 0;
};

// Whether a copy by position can take the copy's rows (the layouts agree), or why not: the
// first column whose name (any letter case), type, length or decimals differ, or the column
// counts.
rt::Result<> checkLayouts(const db::DbServer& live, const db::DbServer& copy);

// The copy by name: for each live column, the copy's column of that name, 0 for the skipped
// column. A copy's column must have the live column's type and decimals and a length not above
// the live one; otherwise why not names the column (a value that does not fit would stop the
// merge on a half-written row).
rt::Result<std::vector<int>> columnsByName(const db::DbServer& live, const db::DbServer& copy,
                                           std::string_view skipped);

// The order of the live table whose key begins with FILEKEY; 0 when it has none.
int fileKeyOrder(const db::DbServer& live);

// A pass reads the copy's row (its key, at least) before it appends a live row, so that
// nothing but the writes can stop half way through a row.
// The columns of a copy by position: every live column from the copy's column of that number
// (the layouts agree: checkLayouts).
std::vector<db::ColumnCopy> byPosition(const db::DbServer& live, const db::DbServer& copy);
// The copy of the given live columns (by number), each from the copy's column of that number.
std::vector<db::ColumnCopy> ofColumns(const db::DbServer& live, const db::DbServer& copy,
                                      const std::vector<int>& columns);

// The copy's rows that a pass appends only as far as the live table lacks them, identical rows
// (equal values in every column) counted together: the n-th row with these values is missing
// while the live table holds fewer than n rows equal to it.
class MissingRows {
 public:
  // Whether the copy's current row is missing from the live table, whose controlling order
  // must begin with FILEKEY, column `key` of both (the layouts agree); the caller appends the
  // row when it is. The live rows of a FILEKEY are looked up once for the copy's rows of that
  // key that follow one another in one batch (whose header lock keeps other programs from
  // appending meanwhile): batch names it (LiveWriter::Batch).
  bool missing(db::DbServer& live, const db::DbServer& copy, int key, uint64_t batch);

 private:
  // How many rows of the copy so far had this image: a flat table of the images counted.
  int& seen(std::string_view image);
  void lookUp(db::DbServer& live, std::string_view fileKey, int key);
  // The live rows of the group equal to the copy's row (its bytes after the deletion flag).
  int identicalInLive(std::string_view row) const;

  struct Counted {
    size_t hash;
    std::string_view image;  // kept in memory_
    int count;
  };
  std::pmr::monotonic_buffer_resource memory_;
  std::vector<Counted> counted_;
  std::vector<uint32_t> slots_;  // 1 + an index into counted_, 0 for a free slot
  std::string image_;            // of the copy's current row

  // The live rows of one FILEKEY as read in one batch.
  std::string groupKey_;
  uint64_t groupBatch_ = 0;
  bool grouped_ = false;
  struct LiveRow {
    std::string bytes;  // after the deletion flag
    std::string image;
  };
  std::vector<LiveRow> group_;
  size_t groupRows_ = 0;  // the first ones of group_
};

// The numeric value of a text (a 4-character tax year), and of characters 27 to 30 of a
// 32-character key.
int textYear(std::string_view text);
int keyYear(std::string_view fileKey);

}  // namespace merge
