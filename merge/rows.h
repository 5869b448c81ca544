#pragma once
// Row work of the merge passes: the locked write bracket, the three ways of filling a live
// row, the layout checks that guard them, and the row year.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "merge/engine.h"
#include "platform/db/db_server.h"

namespace merge {

// Ends the merge of one archive; the text is its results line.
class MergeStop : public std::runtime_error {
 public:
  explicit MergeStop(const std::string& line) : std::runtime_error(line) {}
};

// Every write to a live row: lock, assignments, commit, unlock. A record lock (or the append
// lock) that stays refused after the bounded retry, or a commit that fails, throws MergeStop
// naming the table.
class LiveWriter {
 public:
  explicit LiveWriter(LockRetry retry) : retry_(retry) {}

  // Appends a blank live row and makes it current.
  void Append(db::DbServer& live, std::string_view table) const;

  template <class Assign>
  void Write(db::DbServer& live, std::string_view table, Assign&& assign) const {
    lock(live, table);
    assign();
    commit(live, table);
  }

 private:
  // Tries until the attempt succeeds or the retries are spent.
  bool retried(const std::function<bool()>& attempt) const;
  void lock(db::DbServer& live, std::string_view table) const;
  void commit(db::DbServer& live, std::string_view table) const;
  LockRetry retry_;
};

// Same column names (any letter case), types, lengths and decimals in the same order.
bool sameLayout(const db::DbServer& live, const db::DbServer& copy);

// For each live column, the copy's column of the same name; 0 for the skipped column.
// Empty when the copy lacks a live column other than the skipped one, or holds it with
// another type, length or decimals (a value that does not fit would stop a half-written row).
std::optional<std::vector<int>> columnsByName(const db::DbServer& live, const db::DbServer& copy,
                                              std::string_view skipped);

// Column i of the live row := column i of the copy's row, for i = 1 .. the live FCount.
void copyByPosition(db::DbServer& live, db::DbServer& copy);
// Live column i := the copy's column columns[i - 1], where that is not 0.
void copyByColumns(db::DbServer& live, db::DbServer& copy, const std::vector<int>& columns);
// Whether the current rows of two tables of one layout hold equal values in every column.
bool sameRow(db::DbServer& live, db::DbServer& copy);

// The numeric value of a text (a 4-character tax year), and of characters 27 to 30 of a
// 32-character key.
int textYear(std::string_view text);
int keyYear(std::string_view fileKey);

}  // namespace merge
