/*
 * Opens a DBF table with its NTX index files and gives callers a cursor over it: a buffered
 * current record, movement in record or index order, seeks, record and file locks, and write
 * batches. Init recovers any write a dead writer left half done, opens the table and its pager,
 * then moves to the top. Every move first asks listeners through NOTIFYINTENTTOMOVE and then
 * flushes the buffer, so a changed record is written with its index keys before the position
 * changes. The buffer is read lazily (loaded_), and synced_ says whether the controlling index's
 * cursor stands on recNo_. A batch stages table and index writes in the pager until EndBatch
 * commits them or AbortBatch or Close drops them; refused work in Init, Append, SetIndex and the
 * batch calls is reported through LastError and a false result, while a closed table, an unknown
 * field or a read-only table raises.
 */
#include "platform/db/db_server.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/db/dbf_table.h"
#include "platform/db/field_spec.h"
#include "platform/db/memo_file.h"
#include "platform/db/ntx_index.h"
#include "platform/db/ntx_key.h"
#include "platform/db/pager.h"
#include "platform/db/server_status.h"
#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/paths.h"
#include "platform/rt/switches.h"

namespace db {
namespace {

// Process-wide default for Seek when the caller passes no soft-seek choice; it is atomic, so it
// can be read and set from any thread.
std::atomic<bool> softSeek{false};
// A batch that has held its locks this long lets others have a turn.
constexpr auto kBatchTurn = std::chrono::milliseconds(50);

// The host path of a table or index name, with the default extension when it has none.
std::filesystem::path hostFile(std::string_view name, const char* extension) {
  std::string text(name);
  // The extension is added only when the part after the last backslash, slash or colon has no dot:
  // "DATA\CUST" becomes "DATA\CUST.DBF", "DATA.V2\CUST" also gets ".DBF", and "CUST.OLD" is kept
  // as it is.
  size_t base = text.find_last_of("\\/:");
  base = base == std::string::npos ? 0 : base + 1;
  if (text.find('.', base) == std::string::npos) text += extension;
  return rt::hostPath(text);
}

// The error of a failure found here rather than raised below.
rt::Error serverError(int genCode, std::string description, std::string fileName = {}) {
  rt::Error error;
  error.genCode = genCode;
  error.subSystem = "DBFNTX";
  error.description = std::move(description);
  error.fileName = std::move(fileName);
  return error;
}

// Another user holds what the operation needs: the network-error flag is set.
bool heldByAnother(const rt::Error& error) {
  return error.genCode == rt::EG_SHARED || error.genCode == rt::EG_LOCK ||
         error.genCode == rt::EG_APPENDLOCK;
}

// A failure raised below, naming the file the server was asked for when it names none.
rt::Error namingFile(rt::Error error, std::string_view fileName) {
  if (error.fileName.empty()) error.fileName = std::string(fileName);
  return error;
}

}  // namespace

// Uses the same path rule as Init, so callers get the file that Init would open for the same name.
std::filesystem::path DbServer::TableFile(std::string_view fileName) {
  return hostFile(fileName, ".DBF");
}

bool SetSoftSeek() {
  return softSeek.load();
}
bool SetSoftSeek(bool on) {
  // exchange returns the setting that was in force before, so a caller can restore it later.
  return softSeek.exchange(on);
}

// The current record as the expression compiler reads it.
class DbServer::Record : public rt::RecordContext {
 public:
  // Holds references to the table and the record bytes, so it must not outlive them; every use
  // here builds it as a temporary for a single key, check or expression evaluation.
  Record(const DbfTable& table, const std::string& bytes, uint32_t record)
      : table_(table), bytes_(bytes), record_(record) {}
  rt::Value fieldValue(int index) const override { return table_.getField(bytes_, index); }
  int32_t recordNumber() const override { return static_cast<int32_t>(record_); }
  // Byte 0 is the deletion flag; an empty buffer counts as not deleted.
  bool deleted() const override { return !bytes_.empty() && bytes_[0] == '*'; }

 private:
  const DbfTable& table_;
  const std::string& bytes_;
  uint32_t record_;
};

DbServer::DbServer() = default;

DbServer::DbServer(std::string_view fileName, std::optional<bool> shared, bool readOnly,
                   std::string_view driver) {
  Init(fileName, shared, readOnly, driver);
}

DbServer::~DbServer() {
  // Only rt::RuntimeError is caught here, so a flush that fails while the server goes away does
  // not leave the destructor through that error.
  try {
    Close();
  } catch (const rt::RuntimeError&) {
    // nothing more can be done while the server goes away
  }
}

// Stamps the operation, sets the network-error flag when another user holds the file or a lock,
// and stores the error as LastError; it always returns false, so callers can write return
// fail(...).
bool DbServer::fail(rt::Error error, std::string_view operation) {
  error.operation = operation;
  if (heldByAnother(error)) rt::NetErr(true);
  LastError(std::move(error));
  return false;
}

bool DbServer::Init(std::string_view fileName, std::optional<bool> shared, bool readOnly,
                    std::string_view driver) {
  // Closing first means re-initialising an open server flushes or undoes the previous table before
  // the new one is opened.
  Close();
  // Only DBFNTX and AXDBFNTX are accepted, in any case; an empty driver name means DBFNTX.
  if (!driver.empty() && !rt::iequals(driver, "DBFNTX") && !rt::iequals(driver, "AXDBFNTX"))
    return fail(serverError(rt::EG_UNSUPPORTED, "Unknown database driver: " + std::string(driver)),
                "DbServer:Init");
  driver_ = driver.empty() ? "DBFNTX" : rt::upperAscii(driver);
  try {
    std::filesystem::path file = hostFile(fileName, ".DBF");
    Pager::recover(file);  // what a writer that died left half done
    // When the caller does not say, the table is opened shared unless the exclusive setting is on.
    table_ = std::make_unique<DbfTable>(file, shared.value_or(!rt::SetExclusive()), readOnly);
    pager_ = std::make_unique<Pager>(table_->path());
  } catch (const rt::RuntimeError& e) {
    return fail(namingFile(e.error(), fileName), "DbServer:Init");
  }
  // The code below uses a FieldPos result minus one as an index into both fields() and the table's
  // fields, so these DataFields are built in the table's own field order.
  std::vector<std::shared_ptr<const db::DataField>> fields;
  for (const DbfField& f : table_->fields()) {
    auto spec = std::make_shared<db::FieldSpec>(f.info.name, std::string(1, f.info.type),
                                                f.info.length, f.info.decimals);
    fields.push_back(std::make_shared<db::DataField>(f.info.name, spec));
  }
  setFields(std::move(fields));
  std::string base = std::filesystem::path(table_->path()).stem().string();
  // The label comes from the file stem: for a file cust.dbf the two arguments are "CUST" and
  // "cust".
  HyperLabel(db::HyperLabel(rt::upperAscii(base), base));
  // A successful open clears any error left by an earlier call; GoTop then loads the first visible
  // record.
  LastError(rt::Error());
  GoTop();
  return true;
}

bool DbServer::Used() const {
  return table_ != nullptr;
}
bool DbServer::Shared() const {
  return table_ && table_->shared();
}
bool DbServer::ReadOnly() const {
  return table_ && table_->readOnly();
}
const std::string& DbServer::FileName() const {
  // A static empty string lets a reference be returned while no table is open.
  static const std::string none;
  return table_ ? table_->path() : none;
}
std::string DbServer::Driver() const {
  return driver_;
}

void DbServer::DBCreate(std::string_view fileName, const std::vector<FieldInfo>& fields) {
  DbfTable::create(hostFile(fileName, ".DBF"), fields);
}

void DbServer::DBCreate(std::string_view fileName, const rt::Array& structure) {
  std::vector<FieldInfo> fields;
  for (const rt::Value& entry : structure) {
    // An entry needs at least name, type and length; a missing or non-numeric fourth element gives
    // 0 decimals, and an empty type becomes a space, so {"NAME","C",20} is read as C, 20, 0.
    if (!entry.isArray() || entry.array()->size() < 3)
      rt::raise(rt::EG_ARG, "DBFNTX", "DBCreate", "Bad structure entry");
    const rt::Array& e = *entry.array();
    FieldInfo f;
    f.name = e[0].string();
    f.type = e[1].string().empty() ? ' ' : e[1].string()[0];
    f.length = e[2].integer();
    f.decimals = e.size() > 3 && e[3].isNumeric() ? e[3].integer() : 0;
    fields.push_back(f);
  }
  DBCreate(fileName, fields);
}

// Each entry is {name, type, length, decimals}, the same layout DBCreate reads from an array; a
// closed server gives an empty array.
rt::ArrayRef DbServer::DBStruct() const {
  rt::ArrayRef result = rt::makeArray();
  if (!table_) return result;
  for (const DbfField& f : table_->fields())
    result->push_back(rt::makeArray({rt::Value(f.info.name), rt::Value(std::string(1, f.info.type)),
                                     rt::Value(f.info.length), rt::Value(f.info.decimals)}));
  return result;
}

// ---- record buffer

void DbServer::requireOpen(const char* operation) const {
  if (!table_) rt::raise(rt::EG_NOTABLE, "DBFNTX", operation, "Table not open");
}

void DbServer::requireWritable(const char* operation) const {
  requireOpen(operation);
  if (table_->readOnly())
    rt::raise(rt::EG_READONLY, "DBFNTX", operation, "Table opened read-only", table_->path());
  // Once the pager has failed, every write raises the pager's failure text until the state
  // changes.
  if (pager_->state() == Pager::State::Failed)
    rt::raise(rt::EG_WRITE, "DBFNTX", operation, pager_->failure(), table_->path());
}

// The first change to a record that is not locked takes its lock.
void DbServer::lockForChange(const char* operation) {
  // When the lock is refused after the bounded retries, raiseLocked raises. Otherwise autoLock_
  // records the lock so that flushRecord releases it after the write; a lock the caller took
  // through RLock is never recorded here.
  uint32_t rec = static_cast<uint32_t>(recNo_);
  if (eof_ || table_->recordLocked(rec)) return;
  if (!retryWithinBound([&] { return table_->lockRecord(rec); }))
    raiseLocked(operation, "Record " + std::to_string(rec), table_->path(), true);
  autoLock_ = rec;
  if (!dirty_) loaded_ = false;  // read what the last holder wrote
}

const std::string& DbServer::record() const {
  // The record is read only when first needed. original_ keeps the bytes as read, giving
  // writeIndexes the old keys and writeRecord the previous contents; at end of file, or before
  // record 1, the buffer is a blank record.
  if (!loaded_) {
    if (eof_ || recNo_ < 1)
      record_ = table_->blankRecord();
    else
      table_->readRecord(static_cast<uint32_t>(recNo_), record_);
    original_ = record_;
    loaded_ = true;
  }
  return record_;
}

// synced_ is left alone here; callers that jump away from the index cursor clear it, and land sets
// it.
void DbServer::position(int32_t record) {
  recNo_ = record;
  eof_ = false;
  loaded_ = false;
}

void DbServer::positionEof() {
  // The end-of-file position is one past the last record: with 10 records, RecNo becomes 11.
  recNo_ = static_cast<int32_t>(table_->recordCount()) + 1;
  eof_ = true;
  loaded_ = false;
  synced_ = false;
}

int DbServer::fieldNumber(const rt::Value& field, const char* operation) const {
  requireOpen(operation);
  // Field numbers are 1-based, and 0 from FieldPos means no field of that name.
  int n = FieldPos(field);
  if (n == 0) rt::raise(rt::EG_NOVAR, "DBFNTX", operation, "No such field");
  return n;
}

rt::Value DbServer::FieldGet(const rt::Value& field) {
  int n = fieldNumber(field, "FieldGet");
  return table_->getField(record(), n - 1);
}

rt::Value DbServer::FieldPut(const rt::Value& field, const rt::Value& value) {
  int n = fieldNumber(field, "FieldPut");
  requireWritable("FieldPut");
  // At end of file nothing is stored and an empty value is returned.
  if (eof_) return {};
  lockForChange("FieldPut");
  // lockForChange may have dropped the buffer so that it is re-read from disk, so it is loaded
  // again before the field is changed.
  record();
  table_->putField(record_, n - 1, value);
  dirty_ = true;
  // The value is read back from the buffer, so the caller gets it as putField stored it and not as
  // it was passed in.
  rt::Value stored = table_->getField(record_, n - 1);
  Notify(NOTIFYFIELDCHANGE, rt::Value(fields()[n - 1]->NameSym()));
  return stored;
}

bool DbServer::Delete() {
  return setDeletedFlag('*');
}
bool DbServer::Recall() {
  return setDeletedFlag(' ');
}

bool DbServer::setDeletedFlag(char flag) {
  // Delete and Recall share this path; only a delete sends a notification.
  requireWritable(flag == '*' ? "Delete" : "Recall");
  if (eof_) return false;
  lockForChange(flag == '*' ? "Delete" : "Recall");
  record();
  record_[0] = flag;
  dirty_ = true;
  if (flag == '*') Notify(NOTIFYDELETE);
  return true;
}

bool DbServer::Deleted() const {
  // False when no table is open or at end of file, without reading anything.
  return table_ && !eof_ && record()[0] == '*';
}

// Writes a changed record and brings every index up to date; then a lock the change took by
// itself is released.
void DbServer::flushRecord() {
  // Only a changed buffer is written, but an automatic record lock is released in either case.
  if (dirty_) {
    uint32_t rec = static_cast<uint32_t>(recNo_);
    writeIndexes(rec);
    original_ = record_;
    dirty_ = false;
    appended_ = false;
    synced_ = false;
  }
  if (autoLock_) table_->unlockRecord(std::exchange(autoLock_, 0));
}

// The indexes whose keys change are locked before the record is written, so that a refused
// index lock leaves the file as it was.
void DbServer::writeIndexes(uint32_t rec) {
  // Before-keys come from original_, except for an appended record, which has no entry yet. An
  // empty key means the record has no entry in that index. Only indexes whose key changed, or
  // every index for an append, are touched: a record changed from "SMITH" to "JONES" gives a
  // removal of SMITH with its record number and an insertion of JONES.
  struct Change {
    NtxIndex* index;
    std::optional<std::string> before, after;
  };
  std::vector<Change> changes;
  for (auto& index : indexes_) {
    std::optional<std::string> before;
    if (!appended_) before = index->keyOf(Record(*table_, original_, rec));
    std::optional<std::string> after = index->keyOf(Record(*table_, record_, rec));
    if (before != after || appended_) changes.push_back({index.get(), before, after});
  }
  size_t locked = 0;
  try {
    // locked counts the indexes whose beginUpdate succeeded, so that on failure only those get
    // endUpdate.
    for (; locked < changes.size(); ++locked) changes[locked].index->beginUpdate();
    // writeRecord receives the previous bytes, or an empty string for an appended record.
    table_->writeRecord(rec, record_, appended_ ? std::string() : original_);
    for (Change& change : changes) {
      if (change.index->header().unique)
        updateUnique(*change.index, change.before, change.after, rec);
      else {
        if (change.before) change.index->remove(*change.before, rec);
        if (change.after) change.index->insert(*change.after, rec);
      }
    }
  } catch (...) {
    for (size_t i = 0; i < locked; ++i) changes[i].index->endUpdate();
    throw;
  }
  for (Change& change : changes) change.index->endUpdate();
}

// A unique index holds each key once, for the lowest record number that has it.
void DbServer::updateUnique(NtxIndex& index, const std::optional<std::string>& before,
                            const std::optional<std::string>& after, uint32_t rec) {
  // remove returns true only when this record held the key. The table is then scanned in record
  // order for another record with the same key, so the lowest such record inherits it: if records
  // 3 and 7 have key "A" and 3 changes, "A" passes to 7.
  if (before && index.remove(*before, rec)) {  // we held it: pass it on to the next holder
    std::string bytes;
    for (uint32_t other = 1, count = table_->refresh(); other <= count; ++other) {
      if (other == rec) continue;
      table_->readRecord(other, bytes);
      if (index.keyOf(Record(*table_, bytes, other)) == before) {
        index.insert(*before, other);
        break;
      }
    }
  }
  if (!after) return;
  std::optional<uint32_t> holder = index.holderOf(*after);
  // A lower-numbered holder keeps the key. A higher one loses it to this record: if 7 holds "B"
  // and record 3 becomes "B", the entry B,7 is replaced by B,3.
  if (holder && *holder < rec) return;
  if (holder) index.remove(*after, *holder);
  index.insert(*after, rec);
}

bool DbServer::Commit() {
  requireOpen("Commit");
  flushRecord();
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool DbServer::Append() {
  requireWritable("Append");
  // A listener's veto returns false without setting an error.
  if (!moveAllowed()) return false;
  flushRecord();
  std::string blank = table_->blankRecord();
  // Outside a batch, appending releases this server's other record locks; inside a batch they are
  // kept.
  if (!batch_) table_->unlockRecords();  // an append releases the other record locks
  uint32_t rec = table_->append(blank);
  // append returns record number 0 when the append lock is refused.
  if (rec == 0)
    return fail(serverError(rt::EG_APPENDLOCK, "Append lock refused", table_->path()),
                "DbServer:Append");
  position(static_cast<int32_t>(rec));
  // The new record starts as blank bytes, marked both changed and appended, so the next flush
  // writes it and inserts its key into every index.
  record_ = blank;
  original_ = blank;
  loaded_ = true;
  dirty_ = true;
  appended_ = true;
  bof_ = false;
  found_ = false;
  Notify(NOTIFYAPPEND);
  return true;
}

bool DbServer::Close() {
  if (!table_) return false;
  // A batch still open at close is undone and reported through LastError, and Close then returns
  // false; with no table open it also returns false.
  const bool undone = batch_;
  try {
    if (batch_) {  // a batch never committed is undone, with the record buffer
      AbortBatch();
      fail(serverError(rt::EG_WRITE, "A batch still open at the close was undone", table_->path()),
           "DbServer:Close");
    } else {
      flushRecord();
    }
  } catch (...) {
    indexes_.clear();
    table_.reset();
    pager_.reset();
    throw;
  }
  // Listeners are notified before the indexes and the table are released.
  Notify(NOTIFYCLOSE);
  indexes_.clear();
  table_.reset();
  pager_.reset();
  order_ = 0;
  recNo_ = 0;
  eof_ = bof_ = true;
  found_ = dirty_ = appended_ = loaded_ = synced_ = false;
  autoLock_ = 0;
  return !undone;
}

// ---- movement

bool DbServer::moveAllowed() {
  rt::Value answer = Notify(NOTIFYINTENTTOMOVE);
  // Only an explicit logical false vetoes the move; any other answer, including none, allows it.
  return !(answer.isLogic() && !answer.logic());
}

NtxIndex* DbServer::controlling() const {
  // order_ is 1-based into indexes_; 0 means record order.
  return order_ > 0 ? indexes_[order_ - 1].get() : nullptr;
}

bool DbServer::visible() const {
  // With the deleted setting on, records flagged '*' are hidden from every move.
  return !rt::SetDeleted() || record()[0] != '*';
}

// One step in the controlling order or in record order; false at an end.
bool DbServer::step(int direction) {
  if (NtxIndex* index = controlling()) {
    // The index cursor is first placed on the current record's entry. From end of file, only a
    // backward step works, and it goes to the last entry.
    if (!synced_) {
      if (eof_) {
        if (direction > 0) return false;
        if (!index->last()) return false;
        synced_ = true;
        position(static_cast<int32_t>(index->currentRecord()));
        return true;
      }
      // Where the record stands, or would stand when its FOR condition leaves it out.
      std::optional<std::string> key =
          index->keyOf(Record(*table_, record(), static_cast<uint32_t>(recNo_)), false);
      bool exact = index->locate(*key, static_cast<uint32_t>(recNo_));
      synced_ = true;
      // Without an exact match the record has no entry of its own. If the cursor is past every
      // entry, only a backward step works and it goes to the last entry; if it stands on the
      // following entry, a forward step lands there directly.
      if (!exact) {
        if (!index->onEntry()) return direction < 0 && index->last() && land(index);
        if (direction > 0) return land(index);
      }
    }
    if (!(direction > 0 ? index->next() : index->prev())) return false;
    return land(index);
  }
  // In record order, a backward step from end of file goes to the last record, using a refreshed
  // count.
  if (eof_) {
    if (direction > 0) return false;
    uint32_t count = table_->refresh();
    if (count == 0) return false;
    position(static_cast<int32_t>(count));
    return true;
  }
  int32_t next = recNo_ + direction;
  if (next < 1) return false;
  // The cached count is checked first; the file is refreshed only when the step goes beyond it, so
  // records appended by others become reachable.
  if (next > static_cast<int32_t>(table_->recordCount()) &&
      next > static_cast<int32_t>(table_->refresh()))
    return false;
  position(next);
  return true;
}

bool DbServer::land(NtxIndex* index) {
  position(static_cast<int32_t>(index->currentRecord()));
  synced_ = true;
  return true;
}

// From the top or the bottom: the first visible record in that direction.
bool DbServer::goEnd(bool top) {
  // Invisible records are skipped moving inward from the chosen end. When none is visible, the
  // position is end of file with BoF set. The result is false only when a listener vetoes the
  // move.
  requireOpen(top ? "GoTop" : "GoBottom");
  if (!moveAllowed()) return false;
  flushRecord();
  found_ = false;
  bool on;
  if (NtxIndex* index = controlling()) {
    on = top ? index->first() : index->last();
    if (on) land(index);
  } else {
    uint32_t count = table_->refresh();
    on = count > 0;
    if (on) position(top ? 1 : static_cast<int32_t>(count));
  }
  while (on && !visible()) on = step(top ? 1 : -1);
  if (!on) positionEof();
  bof_ = !on;
  Notify(top ? NOTIFYGOTOP : NOTIFYGOBOTTOM);
  return true;
}

bool DbServer::GoTop() {
  return goEnd(true);
}
bool DbServer::GoBottom() {
  return goEnd(false);
}

bool DbServer::GoTo(int32_t target) {
  requireOpen("GoTo");
  if (!moveAllowed()) return false;
  flushRecord();
  found_ = false;
  bof_ = false;
  synced_ = false;
  // A target outside 1 to the record count, even after a refresh, goes to end of file: with 10
  // records, GoTo(0) and GoTo(11) both leave RecNo at 11.
  if (target >= 1 && (target <= static_cast<int32_t>(table_->recordCount()) ||
                      target <= static_cast<int32_t>(table_->refresh())))
    position(target);
  else
    positionEof();
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool DbServer::Skip(int32_t count) {
  requireOpen("Skip");
  if (!moveAllowed()) return false;
  flushRecord();
  found_ = false;
  bof_ = false;
  // Skip(0) re-reads the current record without moving.
  if (count == 0) {
    loaded_ = false;  // re-read the record
    Notify(NOTIFYRECORDCHANGE);
    return true;
  }
  int direction = count > 0 ? 1 : -1;
  // Each unit of the count is one visible record, so hidden records are stepped over within the
  // same unit.
  for (int32_t n = count > 0 ? count : -count; n > 0; --n) {
    int32_t start = recNo_;
    bool startEof = eof_;
    bool on = step(direction);
    while (on && !visible()) on = step(direction);
    if (!on) {
      if (direction > 0) {
        positionEof();
      } else {  // nothing before: stay on the first visible record
        bof_ = true;
        if (startEof) {
          positionEof();
        } else {
          position(start);
          // The index cursor no longer stands on this record, so the next step must locate it
          // again.
          synced_ = false;
          bool on2 = visible();
          while (!on2 && step(1)) on2 = visible();
          if (!on2) positionEof();
        }
      }
      break;
    }
  }
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool DbServer::EoF() const {
  return eof_;
}
bool DbServer::BoF() const {
  return bof_;
}
int32_t DbServer::RecNo() const {
  return table_ ? recNo_ : 0;
}
int32_t DbServer::RecCount() const {
  // The count is refreshed, so records appended by other users are included.
  return table_ ? static_cast<int32_t>(table_->refresh()) : 0;
}

// ---- indexes

bool DbServer::SetIndex(std::string_view fileName) {
  requireOpen("SetIndex");
  std::unique_ptr<NtxIndex> index;
  try {
    index = std::make_unique<NtxIndex>(hostFile(fileName, ".NTX"), table_->shared(),
                                       table_->readOnly());
    // A batch in progress is joined by the new index, so its writes are staged with the table's.
    bindIndex(*index);
    if (batch_) index->beginBatch();
  } catch (const rt::RuntimeError& e) {
    // A missing index file returns false without setting LastError; any other failure is recorded
    // through fail.
    if (e.error().genCode == rt::EG_OPEN && e.error().osCode == ENOENT) return false;  // none
    return fail(namingFile(e.error(), fileName), kSetIndexOperation);
  }
  indexes_.push_back(std::move(index));
  // The first index opened becomes the controlling order.
  if (order_ == 0) order_ = 1;
  synced_ = false;
  return true;
}

// Compiles the index's expressions over our fields and checks its key width.
void DbServer::bindIndex(NtxIndex& index) {
  // Field names resolve to 0-based positions; an unknown name gives -1.
  index.bind([this](std::string_view name) { return FieldPos(rt::Value(name)) - 1; });
  std::string blank = table_->blankRecord();
  // The key is evaluated over a blank record, so the width stored in the index header can be
  // compared with what the key expression yields.
  if (!index.checkKeySize(Record(*table_, blank, 0)))
    rt::raise(rt::EG_CORRUPTION, "DBFNTX", "SetIndex", "Index key size does not match its key",
              index.path());
}

bool DbServer::SetOrder(const rt::Value& order) {
  requireOpen("SetOrder");
  int found = -1;
  // A number from 0 to the index count is accepted, 0 meaning record order. A name matches an
  // index's own name or its file stem, in any case. Anything else returns false and leaves the
  // order as it was.
  if (order.isNumeric()) {
    int n = order.integer();
    if (n >= 0 && n <= OrderCount()) found = n;
  } else if (order.isString() || order.isSymbol()) {
    std::string name = order.isSymbol() ? order.symbol().key() : order.string();
    for (size_t i = 0; i < indexes_.size() && found < 0; ++i)
      if (rt::iequals(indexes_[i]->name(), name) ||
          rt::iequals(std::filesystem::path(indexes_[i]->path()).stem().string(), name))
        found = static_cast<int>(i) + 1;
  }
  if (found < 0) return false;
  order_ = found;
  synced_ = false;
  return true;
}

int DbServer::IndexOrd() const {
  return order_;
}
int DbServer::OrderCount() const {
  return static_cast<int>(indexes_.size());
}

std::string DbServer::IndexKey(int order) const {
  // Order 0 means the controlling index; a number out of range gives an empty string.
  int n = order == 0 ? order_ : order;
  return n >= 1 && n <= OrderCount() ? indexes_[n - 1]->header().keyExpression : std::string();
}

bool DbServer::CreateOrder(std::string_view fileName, std::string_view keyExpression,
                           std::string_view forCondition, bool unique, bool descending) {
  requireOpen("CreateOrder");
  flushRecord();
  auto resolver = [this](std::string_view name) { return FieldPos(rt::Value(name)) - 1; };
  rt::Expression key = rt::compileExpression(keyExpression, resolver);
  std::string blank = table_->blankRecord();
  // The key type and width are taken from the key evaluated over a blank record.
  rt::Value sample = key.evaluate(Record(*table_, blank, 0));
  NtxHeader header;
  header.keyExpression = std::string(keyExpression);
  header.forCondition = std::string(forCondition);
  header.unique = unique;
  header.descending = descending;
  int width = 0, decimals = 0;
  switch (keyType(sample)) {
    case 'C':
      width = static_cast<int>(sample.string().size());
      break;
    case 'N': {
      // A key that is just a numeric field name takes that field's width and decimals, so "PRICE"
      // for an N 8,2 field gives 8,2. Any other numeric key is 10 wide plus decimals and a point:
      // a sample with 2 decimals gives 13.
      int field = FieldPos(rt::Value(keyExpression));
      width = field ? table_->fields()[field - 1].info.length
                    : 10 + (sample.decimals() ? sample.decimals() + 1 : 0);
      decimals = field ? table_->fields()[field - 1].info.decimals : sample.decimals();
      break;
    }
    case 'D':
      width = 8;
      break;
    case 'L':
      width = 1;
      break;
    default:
      rt::raise(rt::EG_DATATYPE, "DBFNTX", "CreateOrder", "Key expression has no key type");
  }
  if (width < 1 || width > 256)
    rt::raise(rt::EG_DATAWIDTH, "DBFNTX", "CreateOrder", "Key must be 1 to 256 bytes wide");
  header.setKeySize(width, decimals);
  std::filesystem::path path = hostFile(fileName, ".NTX");
  // The tag name is the first 10 characters of the file stem, in upper case.
  header.tagName = rt::upperAscii(path.stem().string().substr(0, 10));
  NtxIndex::create(path, header);
  // The new index is opened writable even when the table is read-only, because it is filled below.
  auto index = std::make_unique<NtxIndex>(path, table_->shared(), false);
  bindIndex(*index);
  index->beginUpdate();
  try {
    std::string bytes;
    for (uint32_t rec = 1, count = table_->refresh(); rec <= count; ++rec) {
      table_->readRecord(rec, bytes);
      std::optional<std::string> k = index->keyOf(Record(*table_, bytes, rec));
      // Records are scanned in order and a unique index keeps only the first record with each key,
      // the same lowest-number rule updateUnique keeps.
      if (k && !(unique && index->holderOf(*k))) index->insert(*k, rec);
    }
  } catch (...) {
    index->endUpdate();
    throw;
  }
  index->endUpdate();
  indexes_.push_back(std::move(index));
  // The new index becomes the controlling order, and GoTop moves to its first visible record.
  order_ = OrderCount();
  GoTop();
  return true;
}

bool DbServer::Seek(const rt::Value& key, std::optional<bool> softSeekOn) {
  requireOpen("Seek");
  NtxIndex* index = controlling();
  if (!index) rt::raise(rt::EG_NOORDER, "DBFNTX", "Seek", "No controlling order");
  if (!moveAllowed()) return false;
  flushRecord();
  const NtxHeader& h = index->header();
  // A string key is cut to the key size, and numbers are encoded with the index's width and
  // decimals. Dates become their DToS text, and logical values become "T" or "F".
  std::string k = key.isString() ? key.string().substr(0, h.keySize)
                                 : encodeKey(key, key.isNumeric() ? h.keySize : 0, h.keyDecimals);
  if (key.isDate()) k = rt::DToS(key.date());
  if (key.isLogic()) k = key.logic() ? "T" : "F";
  bool on = index->seek(k);
  if (on) land(index);
  while (on && !visible()) on = index->next() && land(index);
  // Found compares only as many bytes as the sought key has, so Seek("SMI") finds "SMITH".
  found_ = on && index->currentKey().compare(0, k.size(), k) == 0;
  bof_ = false;
  // When nothing matches, soft seek leaves the cursor where the search ended; otherwise the
  // position becomes end of file.
  if (!found_ && !(on && softSeekOn.value_or(SetSoftSeek()))) positionEof();
  Notify(NOTIFYRECORDCHANGE);
  return found_;
}

bool DbServer::Found() const {
  return found_;
}

// ---- locks

bool DbServer::LockCurrentRecord() {
  requireOpen("LockCurrentRecord");
  if (eof_) return false;
  return RLock(recNo_);
}

bool DbServer::RLock(int32_t target) {
  requireOpen("RLock");
  // Record numbers below 1 are refused; the lock itself is attempted once, without retries.
  if (target < 1) return false;
  if (!table_->lockRecord(static_cast<uint32_t>(target))) return false;
  // A lock the caller asks for is kept after the next flush, even when a change had already taken
  // it automatically.
  if (autoLock_ == static_cast<uint32_t>(target)) autoLock_ = 0;  // held on purpose now
  if (target == recNo_ && !dirty_) loaded_ = false;               // read what the last holder wrote
  return true;
}

bool DbServer::FLock() {
  requireOpen("FLock");
  // Flushing first writes any pending change and releases an automatic record lock before the file
  // lock is taken.
  flushRecord();
  if (!table_->lockFile()) return false;
  if (!dirty_) loaded_ = false;
  return true;
}

bool DbServer::Unlock() {
  requireOpen("Unlock");
  flushRecord();
  // Inside a batch, only record locks are released; the other locks are kept until the batch ends.
  if (batch_)
    table_->unlockRecords();
  else
    table_->unlockAll();
  return true;
}

// ---- write batches

bool DbServer::InBatch() const {
  return batch_;
}

bool DbServer::BatchDue() const {
  // True once the batch has been open at least kBatchTurn, for example 60 ms after BeginBatch.
  return batch_ && std::chrono::steady_clock::now() - batchStart_ >= kBatchTurn;
}

// Settles a journal that a writer left when it died, through our own descriptors; the locks
// the recovery took over ours are taken again and the caches dropped.
void DbServer::settleJournal() {
  std::error_code missing;
  if (!std::filesystem::exists(journalPath(table_->path()), missing)) return;
  // Maps each path the recovery names to a descriptor this server already holds for the table,
  // memo or an index, compared with filesystem::equivalent, so recovery writes through those
  // descriptors.
  auto held = [this](const std::filesystem::path& path) -> FileIo* {
    auto same = [&](const std::string& open) {
      std::error_code error;
      return std::filesystem::equivalent(path, open, error);
    };
    if (same(table_->path())) return &table_->file();
    if (table_->memo() && same(table_->memo()->path())) return &table_->memo()->file();
    for (auto& index : indexes_)
      if (same(index->path())) return &index->file();
    return nullptr;
  };
  try {
    Pager::recover(table_->path(), held);
  } catch (...) {
    // The locks are taken again whether or not recovery succeeds.
    table_->relock();
    throw;
  }
  table_->relock();
  // Recovery may have changed the files, so the record count and the index caches are reloaded and
  // the buffer and index position are dropped.
  table_->refresh();
  for (auto& index : indexes_) index->reload();
  loaded_ = synced_ = false;
}

bool DbServer::BeginBatch() {
  requireOpen("BeginBatch");
  // A failed pager is reported through LastError here instead of raising, as requireWritable
  // would.
  if (pager_->state() == Pager::State::Failed)
    return fail(serverError(rt::EG_WRITE, pager_->failure()), "DbServer:BeginBatch");
  requireWritable("BeginBatch");
  // A second BeginBatch inside a batch does nothing and returns true.
  if (batch_) return true;
  flushRecord();
  try {
    settleJournal();
    pager_->begin();
  } catch (const rt::RuntimeError& e) {
    rt::Error error = e.error();
    if (error.genCode == rt::EG_LOCK) error.description = "Locked by another user";
    return fail(std::move(error), "DbServer:BeginBatch");
  }
  table_->beginBatch();
  for (auto& index : indexes_) index->beginBatch();
  batch_ = true;
  batchStart_ = std::chrono::steady_clock::now();
  if (!dirty_) loaded_ = false;  // read the record again
  synced_ = false;
  return true;
}

bool DbServer::EndBatch() {
  requireOpen("EndBatch");
  if (!batch_) return true;
  bool written = true;
  try {
    // The pending record is flushed into the batch first, so the commit covers it with the staged
    // table and index files.
    flushRecord();
    std::vector<StagedFile> files = table_->staged();
    for (auto& index : indexes_) files.push_back(index->staged());
    pager_->commit(table_->file(), std::move(files));
  } catch (const rt::RuntimeError& e) {
    // A failed commit is aborted and recorded through LastError, and the batch is still closed as
    // unwritten.
    written = false;
    pager_->abort();
    fail(e.error(), "DbServer:EndBatch");
  }
  closeBatch(written);
  return written;
}

void DbServer::AbortBatch() {
  requireOpen("AbortBatch");
  if (!batch_) return;
  pager_->abort();
  closeBatch(false);
}

// Keeps what the batch wrote or forgets it, with the record buffer; releases the batch's locks.
void DbServer::closeBatch(bool written) {
  // When the batch is dropped, the buffer's changes go with it. A record appended in the batch
  // that no longer exists moves the position to end of file.
  table_->endBatch(written);
  for (auto& index : indexes_) index->endBatch(written);
  batch_ = false;
  if (!written) {
    dirty_ = appended_ = false;
    loaded_ = synced_ = false;
    autoLock_ = 0;
    if (recNo_ > static_cast<int32_t>(table_->recordCount())) positionEof();
  }
}

rt::Date DbServer::LastUpdate() const {
  return table_ ? table_->lastUpdate() : rt::Date();
}
int DbServer::HeaderSize() const {
  return table_ ? table_->headerSize() : 0;
}
int DbServer::RecSize() const {
  return table_ ? table_->recordSize() : 0;
}

}  // namespace db
