// The table server's record buffer: field access, deletion flags, and writing a changed or
// appended record with its index keys.

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/servers/db_server_detail.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/error.h"

namespace db {
namespace {

// A single write's staged index pages written in place, the header (its first bytes) last, so
// that a reader finds what it names.
void writeInPlace(const StagedFile& index) {
  for (const bool header : {false, true})
    for (const StagedWrite& w : index.writes)
      if ((w.offset == 0) == header) index.file->writeAt(w.offset, w.bytes.data(), w.bytes.size());
}

}  // namespace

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
  uint32_t rec = static_cast<uint32_t>(recNo_);
  if (eof_ || table_->recordLocked(rec)) return;
  if (!retryWithinBound([&] { return table_->lockRecord(rec); }))
    raiseLocked(operation, "Record " + std::to_string(rec), table_->path(), true);
  autoLock_ = rec;
  if (!dirty_) loaded_ = false;  // read what the last holder wrote
}

const std::string& DbServer::record() const {
  if (!loaded_) {
    if (eof_ || recNo_ < 1)
      record_.assign(static_cast<size_t>(table_->recordSize()), ' ');
    else
      table_->readRecord(static_cast<uint32_t>(recNo_), record_);
    if (dirty_) original_ = record_;
    loaded_ = true;
  }
  return record_;
}

// The record buffer about to change: its bytes as read are kept first (copied only when a
// record changes, not at each read).
std::string& DbServer::recordToChange() {
  record();
  if (!dirty_) original_ = record_;
  return record_;
}

void DbServer::position(int32_t record) {
  recNo_ = record;
  eof_ = skippedBack_ = false;
  loaded_ = false;
}

void DbServer::positionEof() {
  recNo_ = static_cast<int32_t>(table_->recordCount()) + 1;
  eof_ = true;
  skippedBack_ = false;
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

std::string DbServer::StoredText(const rt::Value& field) {
  const DbfField& f = table_->fields()[fieldNumber(field, "StoredText") - 1];
  return record().substr(static_cast<std::size_t>(f.offset),
                         static_cast<std::size_t>(f.info.length));
}

rt::Value DbServer::FieldPut(const rt::Value& field, const rt::Value& value) {
  int n = fieldNumber(field, "FieldPut");
  requireWritable("FieldPut");
  if (eof_) return {};
  lockForChange("FieldPut");
  table_->putField(recordToChange(), n - 1, value);
  dirty_ = true;
  rt::Value stored = table_->getField(record_, n - 1);
  if (Notifying()) Notify(NOTIFYFIELDCHANGE, rt::Value(fields()[n - 1]->NameSym()));
  return stored;
}

std::string_view DbServer::RecordBytes() const {
  requireOpen("RecordBytes");
  return record();
}

std::string_view DbServer::FieldBytes(int field) const {
  requireOpen("FieldBytes");
  if (field < 1 || field > static_cast<int>(table_->fields().size()))
    rt::raise(rt::EG_NOVAR, "DBFNTX", "FieldBytes", "No such field");
  // A record not read yet gives this field alone: a look-up that tests a field reads no more.
  if (!loaded_ && !dirty_ && !eof_ && recNo_ >= 1 &&
      table_->readField(static_cast<uint32_t>(recNo_), field - 1, record_))
    return table_->fieldBytes(record_, field - 1);
  return table_->fieldBytes(record(), field - 1);
}

void DbServer::AppendValueImage(std::string& out) const {
  requireOpen("AppendValueImage");
  table_->appendValueImage(record(), out);
}

std::vector<ColumnCopy> DbServer::CopyPlan(const DbServer& source,
                                           std::span<const int> columns) const {
  requireOpen("CopyPlan");
  source.requireOpen("CopyPlan");
  const std::vector<DbfField>& to = table_->fields();
  const std::vector<DbfField>& from = source.table_->fields();
  std::vector<ColumnCopy> plan;
  auto alone = [](const ColumnCopy& c) { return c.type == 'M' || c.length != c.width; };
  for (size_t i = 0; i < to.size() && i < columns.size(); ++i) {
    const int j = columns[i];
    if (j == 0) continue;
    if (j < 0 || j > static_cast<int>(from.size()))
      rt::raise(rt::EG_NOVAR, "DBFNTX", "CopyPlan", "No such field", source.FileName());
    const FieldInfo& a = to[i].info;
    const FieldInfo& b = from[j - 1].info;
    if (a.type != b.type || a.decimals != b.decimals || b.length > a.length)
      rt::raise(rt::EG_DATATYPE, "DBFNTX", "CopyPlan", "Columns do not match: " + a.name,
                table_->path());
    const ColumnCopy column{static_cast<int>(i + 1),
                            1,
                            j,
                            a.type,
                            static_cast<uint32_t>(from[j - 1].offset),
                            static_cast<uint32_t>(b.length),
                            static_cast<uint32_t>(to[i].offset),
                            static_cast<uint32_t>(a.length)};
    if (!plan.empty()) {  // joins the columns before it when both lie right after them
      ColumnCopy& last = plan.back();
      if (!alone(last) && !alone(column) && column.field == last.field + last.fields &&
          column.sourceField == last.sourceField + last.fields &&
          column.from == last.from + last.length && column.to == last.to + last.width) {
        ++last.fields;
        last.length += column.length;
        last.width += column.width;
        continue;
      }
    }
    plan.push_back(column);
  }
  return plan;
}

void DbServer::CopyColumns(DbServer& source, std::span<const ColumnCopy> plan) {
  requireWritable("CopyColumns");
  source.requireOpen("CopyColumns");
  if (eof_) return;
  lockForChange("CopyColumns");
  const std::string& from = source.record();
  recordToChange();
  for (const ColumnCopy& column : plan) {
    if (column.type == 'M') {
      table_->putField(record_, column.field - 1,
                       source.table_->getField(from, column.sourceField - 1));
    } else {  // a text is filled with blanks after it, a number before it
      char* out = record_.data() + column.to;
      const uint32_t fill = column.width - column.length;
      const bool number = column.type == 'N';
      if (fill > 0) std::memset(out + (number ? 0 : column.length), ' ', fill);
      std::memmove(out + (number ? fill : 0), from.data() + column.from, column.length);
    }
    dirty_ = true;
  }
  if (!Notifying()) return;
  for (const ColumnCopy& column : plan)
    for (int field = column.field; field < column.field + column.fields; ++field)
      Notify(NOTIFYFIELDCHANGE, rt::Value(fields()[field - 1]->NameSym()));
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
  recordToChange()[0] = flag;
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
    dirty_ = false;
    appended_ = false;
    synced_ = false;
  }
  if (autoLock_) table_->unlockRecord(std::exchange(autoLock_, 0));
}

// Every index whose keys change is locked and its change staged before the record is written,
// so that an update that fails (a lock refused, a damaged page) writes nothing. Outside a
// batch each index stages its own change, written in place after the record.
void DbServer::writeIndexes(uint32_t rec) {
  keyChanges_.resize(indexes_.size());
  auto changes = [&](size_t i) {
    const KeyChange& c = keyChanges_[i];
    return appended_ || c.hasBefore != c.hasAfter || (c.hasBefore && c.before != c.after);
  };
  for (size_t i = 0; i < indexes_.size(); ++i) {
    KeyChange& c = keyChanges_[i];
    c.hasBefore = !appended_ && indexes_[i]->keyInto(Record(*table_, original_, rec), c.before);
    c.hasAfter = indexes_[i]->keyInto(Record(*table_, record_, rec), c.after);
  }
  const bool single = !InBatch();
  size_t begun = 0;  // the indexes before it whose keys change are being updated
  bool updating = true;
  try {
    for (; begun < indexes_.size(); ++begun) {
      if (!changes(begun)) continue;
      if (single) indexes_[begun]->beginStaging();
      indexes_[begun]->beginUpdate();
    }
    for (size_t i = 0; i < indexes_.size(); ++i) {
      if (!changes(i)) continue;
      const KeyChange& c = keyChanges_[i];
      NtxIndex& index = *indexes_[i];
      if (index.header().unique) {
        updateUnique(index, c.hasBefore ? &c.before : nullptr, c.hasAfter ? &c.after : nullptr,
                     rec);
      } else {
        if (c.hasBefore) index.remove(c.before, rec);
        if (c.hasAfter) index.insert(c.after, rec);
      }
    }
    for (size_t i = 0; i < indexes_.size(); ++i)
      if (changes(i)) indexes_[i]->endUpdate();
    updating = false;
    table_->writeRecord(rec, record_, appended_ ? std::string_view() : original_);
    if (single)
      for (size_t i = 0; i < indexes_.size(); ++i)
        if (changes(i)) writeInPlace(indexes_[i]->staged());
  } catch (...) {
    for (size_t i = 0; i < indexes_.size() && i <= begun; ++i) {
      if (!changes(i)) continue;
      if (updating && i < begun) indexes_[i]->endUpdate();
      if (!single) continue;
      try {
        indexes_[i]->endStaging(false);  // what it staged is discarded, its pages read again
      } catch (const rt::RuntimeError&) {
        // read again at its next use; the first failure is the one to tell
      }
    }
    synced_ = false;
    throw;
  }
  if (single)
    for (size_t i = 0; i < indexes_.size(); ++i)
      if (changes(i)) indexes_[i]->endStaging(true);
}

// A unique index holds each key once, for the lowest record number that has it.
void DbServer::updateUnique(NtxIndex& index, const std::string* before, const std::string* after,
                            uint32_t rec) {
  if (before && index.remove(*before, rec)) {  // we held it: pass it on to the next holder
    std::string bytes;
    for (uint32_t other = 1, count = table_->refresh(); other <= count; ++other) {
      if (other == rec) continue;
      table_->readRecord(other, bytes);
      if (index.keyOf(Record(*table_, bytes, other)) == *before) {
        index.insert(*before, other);
        break;
      }
    }
  }
  if (!after) return;
  std::optional<uint32_t> holder = index.holderOf(*after);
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
  if (!InBatch()) table_->unlockRecords();  // an append releases the other record locks
  record_.assign(static_cast<size_t>(table_->recordSize()), ' ');
  loaded_ = false;  // the buffer holds the new blank record, not the current one
  uint32_t rec = table_->append(record_);
  if (rec == 0)
    return fail(detail::serverError(rt::EG_APPENDLOCK, "Append lock refused", table_->path()),
                "DbServer:Append");
  position(static_cast<int32_t>(rec));
  loaded_ = true;
  dirty_ = true;
  appended_ = true;
  bof_ = false;
  found_ = false;
  Notify(NOTIFYAPPEND);
  return true;
}

}  // namespace db
