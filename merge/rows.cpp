#include "merge/rows.h"

#include <thread>

#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"
#include "platform/rt/symbol.h"

namespace merge {
namespace {

std::string rowText(const db::DbServer& live) {
  return "record " + std::to_string(live.RecNo());
}

// {name, type, length, decimals} of column i (1-based) of a DBStruct array.
const rt::Array& column(const rt::ArrayRef& layout, int i) {
  return *(*layout)[i - 1].array();
}

// Same type, length and decimals.
bool sameDefinition(const rt::Array& x, const rt::Array& y) {
  return x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

}  // namespace

bool LiveWriter::retried(const std::function<bool()>& attempt) const {
  for (int tries = 1;; ++tries) {
    if (attempt()) return true;
    if (tries >= retry_.attempts) return false;
    std::this_thread::sleep_for(retry_.pause);
  }
}

void LiveWriter::Append(db::DbServer& live, std::string_view table) const {
  if (!retried([&] { return live.Append(); }))
    throw MergeStop("   Merge stopped: no row could be added to " + std::string(table) +
                    ", the table is locked by another user");
}

void LiveWriter::lock(db::DbServer& live, std::string_view table) const {
  if (!retried([&] { return live.LockCurrentRecord(); }))
    throw MergeStop("   Merge stopped: " + std::string(table) + " " + rowText(live) +
                    " is locked by another user");
}

void LiveWriter::commit(db::DbServer& live, std::string_view table) const {
  const bool written = live.Commit();
  live.Unlock();
  if (!written)
    throw MergeStop("   Merge stopped: " + std::string(table) + " " + rowText(live) +
                    " could not be written (" + live.Status().Caption() + ")");
}

bool sameLayout(const db::DbServer& live, const db::DbServer& copy) {
  const rt::ArrayRef a = live.DBStruct();
  const rt::ArrayRef b = copy.DBStruct();
  if (a->size() != b->size()) return false;
  for (int i = 1; i <= static_cast<int>(a->size()); ++i) {
    const rt::Array& x = column(a, i);
    const rt::Array& y = column(b, i);
    if (!rt::iequals(x[0].string(), y[0].string()) || !sameDefinition(x, y)) return false;
  }
  return true;
}

std::optional<std::vector<int>> columnsByName(const db::DbServer& live, const db::DbServer& copy,
                                              std::string_view skipped) {
  const rt::ArrayRef liveLayout = live.DBStruct();
  const rt::ArrayRef copyLayout = copy.DBStruct();
  std::vector<int> columns;
  for (int i = 1; i <= live.FCount(); ++i) {
    const rt::Symbol name = live.FieldSym(i);
    if (rt::iequals(name.name(), skipped)) {
      columns.push_back(0);
      continue;
    }
    const int from = copy.FieldPos(rt::Value(name));
    if (from == 0 || !sameDefinition(column(liveLayout, i), column(copyLayout, from)))
      return std::nullopt;
    columns.push_back(from);
  }
  return columns;
}

void copyByPosition(db::DbServer& live, db::DbServer& copy) {
  for (int i = 1; i <= live.FCount(); ++i) live.FieldPut(i, copy.FieldGet(i));
}

void copyByColumns(db::DbServer& live, db::DbServer& copy, const std::vector<int>& columns) {
  for (int i = 1; i <= live.FCount(); ++i)
    if (const int from = columns[i - 1]; from != 0) live.FieldPut(i, copy.FieldGet(from));
}

bool sameRow(db::DbServer& live, db::DbServer& copy) {
  for (int i = 1; i <= live.FCount(); ++i)
    if (!(live.FieldGet(i) == copy.FieldGet(i))) return false;
  return true;
}

int textYear(std::string_view text) {
  return rt::Val(text).integer();
}

int keyYear(std::string_view fileKey) {
  return textYear(rt::SubStr(fileKey, 27, 4));
}

}  // namespace merge
