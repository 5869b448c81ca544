// The table server's record buffer: field access, deletion flags, and writing a changed or
// appended record with its index keys.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/db_server.h"
#include "platform/db/db_server_detail.h"
#include "platform/db/dbf_table.h"
#include "platform/db/ntx_index.h"
#include "platform/db/pager.h"
#include "platform/rt/error.h"

namespace db {

void DbServer::requireOpen(const char* operation) const {
  if (!table_) rt::raise(rt::EG_NOTABLE, "DBFNTX", operation, "Table not open");
}

void DbServer::requireWritable(const char* operation) const {
  requireOpen(operation);
  if (table_->readOnly())
    rt::raise(rt::EG_READONLY, "DBFNTX", operation, "Table opened read-only", table_->path());
  if (pager_->state() == Pager::State::Failed)
    rt::raise(rt::EG_WRITE, "DBFNTX", operation, pager_->failure(), table_->path());
}

// The first change to a record that is not locked takes its lock.
void DbServer::lockForChange(const char* operation) {
  // At end of file, or when the record is already locked by this server, no lock is taken and
  // autoLock_ stays as it was.
  uint32_t rec = static_cast<uint32_t>(recNo_);
  if (eof_ || table_->recordLocked(rec)) return;
  if (!retryWithinBound([&] { return table_->lockRecord(rec); }))
    raiseLocked(operation, "Record " + std::to_string(rec), table_->path(), true);
  autoLock_ = rec;
  if (!dirty_) loaded_ = false;  // read what the last holder wrote
}

// original_ is refreshed together with record_, so before-keys and the previous contents always
// match the last read.
const std::string& DbServer::record() const {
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

void DbServer::position(int32_t record) {
  recNo_ = record;
  eof_ = false;
  loaded_ = false;
}

void DbServer::positionEof() {
  // Refreshing synced_ here forces the next step in an index to locate its position again.
  recNo_ = static_cast<int32_t>(table_->recordCount()) + 1;
  eof_ = true;
  loaded_ = false;
  synced_ = false;
}

int DbServer::fieldNumber(const rt::Value& field, const char* operation) const {
  requireOpen(operation);
  int n = FieldPos(field);
  if (n == 0) rt::raise(rt::EG_NOVAR, "DBFNTX", operation, "No such field");
  return n;
}

rt::Value DbServer::FieldGet(const rt::Value& field) {
  int n = fieldNumber(field, "FieldGet");
  return table_->getField(record(), n - 1);
}

// Gives the field's raw bytes from the buffer, taken at the field's offset for its full length
// with no conversion, and raises like FieldGet for an unknown field or a closed table.
std::string DbServer::StoredText(const rt::Value& field) {
  const DbfField& f = table_->fields()[fieldNumber(field, "StoredText") - 1];
  return record().substr(static_cast<std::size_t>(f.offset),
                         static_cast<std::size_t>(f.info.length));
}

rt::Value DbServer::FieldPut(const rt::Value& field, const rt::Value& value) {
  int n = fieldNumber(field, "FieldPut");
  requireWritable("FieldPut");
  // At end of file nothing is stored, no lock is taken, and an empty value is returned.
  if (eof_) return {};
  lockForChange("FieldPut");
  record();
  table_->putField(record_, n - 1, value);
  dirty_ = true;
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
  return table_ && !eof_ && record()[0] == '*';
}

// Writes a changed record and brings every index up to date; then a lock the change took by
// itself is released.
void DbServer::flushRecord() {
  if (dirty_) {
    uint32_t rec = static_cast<uint32_t>(recNo_);
    writeIndexes(rec);
    original_ = record_;
    dirty_ = false;
    appended_ = false;
    synced_ = false;
  }
  // std::exchange clears autoLock_ before the unlock call, so a lock is never released twice.
  if (autoLock_) table_->unlockRecord(std::exchange(autoLock_, 0));
}

// The indexes whose keys change are locked before the record is written, so that a refused
// index lock leaves the file as it was.
void DbServer::writeIndexes(uint32_t rec) {
  struct Change {
    NtxIndex* index;
    std::optional<std::string> before, after;
  };
  std::vector<Change> changes;
  for (auto& index : indexes_) {
    std::optional<std::string> before;
    // An appended record has no old entry to remove, so its before-key stays empty and every index
    // is changed.
    if (!appended_) before = index->keyOf(Record(*table_, original_, rec));
    std::optional<std::string> after = index->keyOf(Record(*table_, record_, rec));
    if (before != after || appended_) changes.push_back({index.get(), before, after});
  }
  size_t locked = 0;
  try {
    // If any index refuses its update lock, the record has not been written yet and the earlier
    // indexes get endUpdate in the handler.
    for (; locked < changes.size(); ++locked) changes[locked].index->beginUpdate();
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
  // The replacement holder is found by a full scan of the table in record order.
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
  // The lowest record number with a key keeps it, so a higher-numbered change never displaces a
  // lower holder.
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
  if (!moveAllowed()) return false;
  flushRecord();
  std::string blank = table_->blankRecord();
  // Inside a batch, the record locks taken so far are kept across the append.
  if (!batch_) table_->unlockRecords();  // an append releases the other record locks
  uint32_t rec = table_->append(blank);
  // Record number 0 from append means the append lock was refused; the buffer and position are
  // left unchanged.
  if (rec == 0)
    return fail(detail::serverError(rt::EG_APPENDLOCK, "Append lock refused", table_->path()),
                "DbServer:Append");
  position(static_cast<int32_t>(rec));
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

}  // namespace db
