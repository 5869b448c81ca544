/*
 * Does the row work of the merge passes against live tables reached through db::DbServer.
 * LiveWriter wraps every lock, append and write in a batch that begin opens on first use, together
 * with the append lock; Hold and Finish end a batch that is due, Abort drops one, and failures to
 * lock or write become a MergeStop naming the table. checkLayouts and columnsByName decide whether
 * an archive copy can be copied by position or by name, and byPosition and ofColumns turn that
 * choice into a CopyPlan. MissingRows decides which copy rows to append by comparing counts of
 * identical rows with the live rows that share the copy row's FILEKEY.
 */
#include "merge/rows.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/db/servers/server_status.h"
#include "platform/rt/numbers.h"
#include "platform/rt/symbol.h"

namespace merge {
namespace {

// How long a batch that was due leaves the locks to other users before the next one.
constexpr std::chrono::milliseconds kTurn{5};

// {name, type, length, decimals} of column i (1-based) of a DBStruct array.
const rt::Array& column(const rt::ArrayRef& layout, int i) {
  // Columns are 1-based as in DBStruct, so i - 1 indexes the outer array, whose entries are
  // themselves arrays.
  return *(*layout)[i - 1].array();
}

// Same type, length and decimals.
bool sameDefinition(const rt::Array& x, const rt::Array& y) {
  // Indexes 1 to 3 are type, length and decimals; the name at index 0 is compared by the caller,
  // ignoring letter case.
  return x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

// "OWN1 C(30)", "ACRES N(9,2)".
std::string described(const rt::Array& column) {
  std::string text =
      column[0].string() + " " + column[1].string() + "(" + std::to_string(column[2].integer());
  // Decimals of 0 are left out: {"OWN1","C",30,0} gives "OWN1 C(30)", while {"ACRES","N",9,2}
  // gives "ACRES N(9,2)".
  if (column[3].integer() != 0) text += "," + std::to_string(column[3].integer());
  return text + ")";
}

}  // namespace

void LiveWriter::Track(PassRows& rows) {
  rows_ = &rows;
  // The counts as tracked now become the baseline that a dropped or failed batch restores the
  // tracked rows to.
  written_ = rows;
}

void LiveWriter::Hold(db::DbServer& live, std::string_view table) {
  if (live.BatchDue()) {
    // Ending the due batch before the kTurn sleep releases its locks for 5 ms so other users can
    // take them; begin then opens a fresh batch.
    Finish(live, table);
    std::this_thread::sleep_for(kTurn);
  }
  begin(live, table);
}

// What holds the lock that kept the current row from being written: the row's own lock or
// the whole file's.
std::string LiveWriter::holder(const db::DbServer& live) {
  return live.LockedAsAWhole() ? "the whole file" : "record " + std::to_string(live.RecNo());
}

// A batch holds the header lock from its start: the rows it looks up and finds missing stay
// missing until it appends them, whoever else appends meanwhile.
void LiveWriter::begin(db::DbServer& live, std::string_view table) const {
  // Every lock, append and write calls begin, so it returns at once while a batch is open.
  if (live.InBatch()) return;
  if (!live.BeginBatch()) {
    const rt::Error& e = live.LastError();
    // A settle failure is told apart by its operation, not its code; a lock refusal becomes Locked
    // and anything else NotWritten, naming the live file when the error names none.
    const StopReason reason = e.operation == db::kSettleOperation ? StopReason::NotSettled
                              : e.genCode == rt::EG_LOCK          ? StopReason::Locked
                                                                  : StopReason::NotWritten;
    throw MergeStop(reason, std::string(table), e,
                    e.fileName.empty() ? live.FileName() : e.fileName,
                    reason == StopReason::Locked && live.LockedAsAWhole() ? "the whole file" : "");
  }
  // The append lock is taken right after the batch begins, so rows found missing stay missing
  // until this batch appends them.
  if (!live.LockAppends()) {
    const rt::Error& e = live.LastError();
    // A damaged table stops as Damaged, carrying the rows written so far, rather than as
    // NoRowAdded.
    if (e.genCode == rt::EG_CORRUPTION) throw damaged(table, e, live.FileName());
    throw MergeStop(StopReason::NoRowAdded, std::string(table), e, live.FileName(), "adding rows");
  }
}

MergeStop LiveWriter::damaged(std::string_view table, const rt::Error& e,
                              const std::string& file) const {
  MergeStop stop(StopReason::Damaged, std::string(table), e, file);
  stop.Wrote(written_.appended, written_.updated);
  return stop;
}

void LiveWriter::lock(db::DbServer& live, std::string_view table) const {
  begin(live, table);
  // The empty cause leaves the stop's OS code and description empty; only the holder says why.
  if (!db::retryWithinBound([&] { return live.LockCurrentRecord(); }))
    throw MergeStop(StopReason::Locked, std::string(table), {}, live.FileName(), holder(live));
}

void LiveWriter::refused(const db::DbServer& live, std::string_view table,
                         const rt::RuntimeError& e) {
  // The bare throw rethrows the exception being handled, which is e, because refused is called
  // only from Write's catch block.
  if (e.error().genCode != rt::EG_LOCK) throw;
  // A lock error on the live file itself is the row's lock, so holder names the record or the
  // whole file; an index's lock names no holder.
  const bool row = e.error().fileName == live.FileName();
  throw MergeStop(StopReason::Locked, std::string(table), e.error(), e.error().fileName,
                  row ? holder(live) : "");
}

void LiveWriter::Append(db::DbServer& live, std::string_view table) const {
  begin(live, table);
  if (!live.Append())
    throw MergeStop(StopReason::NoRowAdded, std::string(table), live.LastError(), live.FileName(),
                    live.LockedAsAWhole() ? "the whole file" : "adding rows");
}

void LiveWriter::Finish(db::DbServer& live, std::string_view table) {
  // The number advances even when EndBatch fails, so MissingRows never reuses a group read in this
  // batch.
  ++batch_;
  if (!live.EndBatch()) {
    // The failed batch's rows did not reach the table, so the tracked counts fall back to those of
    // the last batch written.
    if (rows_) *rows_ = written_;
    const rt::Error& e = live.LastError();
    // Corruption that the system reports as a refusal (a full drive, say) goes on to NotWritten,
    // where the stop line tells the refusal.
    if (e.genCode == rt::EG_CORRUPTION && !IsRefusal(e))  // cut short by another program
      throw damaged(table, e, e.fileName);
    MergeStop stop(StopReason::NotWritten, std::string(table), e,
                   e.fileName.empty() ? live.FileName() : e.fileName);
    stop.Wrote(written_.appended, written_.updated);
    throw stop;
  }
  // On success the tracked counts become the new baseline.
  if (rows_) written_ = *rows_;
}

void LiveWriter::Abort(db::DbServer& live) {
  if (!live.InBatch()) return;
  ++batch_;
  live.AbortBatch();
  // Like Finish, Abort advances the batch number, and it rolls the tracked counts back to the last
  // batch written.
  if (rows_) *rows_ = written_;
}

rt::Result<> checkLayouts(const db::DbServer& live, const db::DbServer& copy) {
  const rt::ArrayRef a = live.DBStruct();
  const rt::ArrayRef b = copy.DBStruct();
  // Shared columns are compared first, so a differing column is reported before a differing count;
  // with ten matching columns and one more in the archive, the reason is "the archive has 11
  // columns where the live table has 10".
  for (int i = 1; i <= static_cast<int>(std::min(a->size(), b->size())); ++i) {
    const rt::Array& x = column(a, i);
    const rt::Array& y = column(b, i);
    if (!rt::iequals(x[0].string(), y[0].string()) || !sameDefinition(x, y))
      return PassSkipped("the archive's column " + std::to_string(i) + " is " + described(y) +
                         " where the live table has " + described(x));
  }
  if (a->size() != b->size())
    return PassSkipped("the archive has " + std::to_string(b->size()) +
                       " columns where the live table has " + std::to_string(a->size()));
  return {};
}

rt::Result<std::vector<int>> columnsByName(const db::DbServer& live, const db::DbServer& copy,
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
    if (from == 0) return PassSkipped("the archive lacks the column " + name.name());
    const rt::Array& to = column(liveLayout, i);
    const rt::Array& given = column(copyLayout, from);
    // Type and decimals must match and the length must not grow: an archive C(20) fits a live
    // C(30), but C(40) does not, and neither does N(9,2) into N(9,3).
    if (!(to[1] == given[1] && to[3] == given[3] && given[2].integer() <= to[2].integer()))
      return PassSkipped("the archive's column " + described(given) +
                         " does not fit the live column " + described(to));
    columns.push_back(from);
  }
  return columns;
}

int fileKeyOrder(const db::DbServer& live) {
  for (int order = 1; order <= live.OrderCount(); ++order) {
    // Upper-casing and removing spaces makes "FileKey + Year" match "FILEKEY+YEAR"; the first
    // order whose key starts so wins.
    std::string key = rt::upperAscii(live.IndexKey(order));
    std::erase(key, ' ');
    if (key.starts_with("FILEKEY")) return order;
  }
  return 0;
}

std::vector<db::ColumnCopy> byPosition(const db::DbServer& live, const db::DbServer& copy) {
  std::vector<int> columns(static_cast<size_t>(live.FCount()));
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = static_cast<int>(i + 1);
  return live.CopyPlan(copy, columns);
}

std::vector<db::ColumnCopy> ofColumns(const db::DbServer& live, const db::DbServer& copy,
                                      const std::vector<int>& columns) {
  std::vector<int> chosen(static_cast<size_t>(live.FCount()));
  // Live columns that are not listed stay 0 in chosen; listed ones keep their own number.
  for (int column : columns) chosen[column - 1] = column;
  return live.CopyPlan(copy, chosen);
}

bool MissingRows::missing(db::DbServer& live, const db::DbServer& copy, int key, uint64_t batch) {
  image_.clear();
  copy.AppendValueImage(image_);
  const std::string_view fileKey = copy.FieldBytes(key);
  // The look-up is repeated when no group is cached, the batch changed (its header lock was
  // released meanwhile) or the key differs from the cached group's.
  if (!grouped_ || batch != groupBatch_ || fileKey != groupKey_) {
    lookUp(live, fileKey, key);
    groupBatch_ = batch;
  }
  // The rows appended since the look-up need no count: once the n-th row with these values is
  // missing, each later one is (each adds one to the copy's rows and to the live ones).
  return identicalInLive(copy.RecordBytes().substr(1)) < ++seen(image_);
}

void MissingRows::lookUp(db::DbServer& live, std::string_view fileKey, int key) {
  // grouped_ is cleared first, so a look-up that throws part way leaves no half-read group to
  // reuse.
  grouped_ = false;
  groupKey_.assign(fileKey);
  groupRows_ = 0;
  const bool found = live.SeekKey(fileKey);
  for (; found && !live.EoF() && live.FieldBytes(key) == fileKey; live.Skip(1), ++groupRows_) {
    // group_ only grows, and groupRows_ marks how many of its entries belong to the current key.
    if (group_.size() == groupRows_) group_.emplace_back();  // its strings are kept for reuse
    LiveRow& row = group_[groupRows_];
    row.bytes.assign(live.RecordBytes().substr(1));
    row.image.clear();
    live.AppendValueImage(row.image);
  }
  grouped_ = true;
}

int MissingRows::identicalInLive(std::string_view row) const {
  // A live row counts as identical when its raw bytes or its value image equal the copy row's.
  return static_cast<int>(std::count_if(
      group_.begin(), group_.begin() + static_cast<std::ptrdiff_t>(groupRows_),
      [&](const LiveRow& live) { return live.bytes == row || live.image == image_; }));
}

int& MissingRows::seen(std::string_view image) {
  const size_t hash = std::hash<std::string_view>{}(image);
  // The table size is a power of two (64, then doubling), so & (size - 1) acts as a modulo; on
  // growth every counted entry is re-placed by linear probing.
  if (2 * (counted_.size() + 1) > slots_.size()) {  // kept at most half full
    slots_.assign(std::max<size_t>(64, 2 * slots_.size()), 0);
    for (size_t i = 0; i < counted_.size(); ++i) {
      size_t at = counted_[i].hash & (slots_.size() - 1);
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = static_cast<uint32_t>(i + 1);
    }
  }
  size_t at = hash & (slots_.size() - 1);
  // Probing stops at the first free slot, which is where a new image goes.
  for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
    Counted& c = counted_[slots_[at] - 1];
    if (c.hash == hash && c.image == image) return c.count;
  }
  // The image is copied into memory_, so the kept string_view outlives image_, which is rebuilt
  // for each row; it is freed only with the MissingRows object.
  char* kept = static_cast<char*>(memory_.allocate(image.size(), 1));
  image.copy(kept, image.size());
  counted_.push_back({hash, std::string_view(kept, image.size()), 0});
  slots_[at] = static_cast<uint32_t>(counted_.size());
  return counted_.back().count;
}

int textYear(std::string_view text) {
  if (text.size() == 4 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return ((text[0] - '0') * 10 + text[1] - '0') * 100 + (text[2] - '0') * 10 + text[3] - '0';
  return rt::Val(text).integer();
}

int keyYear(std::string_view fileKey) {
  // A key of 26 characters or fewer gives an empty text, and one of 27 to 29 gives fewer than four
  // characters; both go through rt::Val.
  return textYear(fileKey.substr(std::min<size_t>(26, fileKey.size()), 4));
}

}  // namespace merge
