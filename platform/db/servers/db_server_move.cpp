// The table server's movement: the program-wide soft-seek switch, stepping in record or
// index order, GoTop/GoBottom/GoTo/Skip and Seek.

#include <atomic>
#include <optional>
#include <string>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_key.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/servers/db_server_detail.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/switches.h"

namespace db {
namespace {

std::atomic<bool> softSeek{false};

}  // namespace

bool SetSoftSeek() {
  return softSeek.load();
}
bool SetSoftSeek(bool on) {
  return softSeek.exchange(on);
}

bool DbServer::moveAllowed() {
  if (!Notifying()) return true;  // no client to refuse it
  rt::Value answer = Notify(NOTIFYINTENTTOMOVE);
  return !(answer.isLogic() && !answer.logic());
}

NtxIndex* DbServer::controlling() const {
  return order_ > 0 ? indexes_[order_ - 1].get() : nullptr;
}

bool DbServer::visible() const {
  if (beyondTheTable()) return false;
  if (!rt::SetDeleted()) return true;
  // The flag alone where the record is not read yet: a look-up that only asks whether a key is
  // there reads no more of it. A table read whole records at a time gives the record at once.
  if (loaded_ || dirty_ || eof_ || recNo_ < 1 || table_->readsWholeRecords())
    return record()[0] != '*';
  return !table_->deleted(static_cast<uint32_t>(recNo_));
}

// An order of an unsettled table may name rows that its interrupted batch did not leave on the
// disk (a power cut kept the index's pages, not the table's): they are no rows until settling
// drops them.
bool DbServer::beyondTheTable() const {
  const auto rec = static_cast<uint32_t>(recNo_);
  return !eof_ && rec > table_->recordCount() && rec > table_->refresh() &&
         Pager::unsettled(table_->path());
}

// Places the order's cursor on the current record's own entry; false when the order leaves the
// record out (its FOR condition, or a UNIQUE order whose key another record holds).
bool DbServer::syncOrder(NtxIndex& index) {
  std::optional<std::string> key =
      index.keyOf(Record(*table_, record(), static_cast<uint32_t>(recNo_)));
  synced_ = key && index.locate(*key, static_cast<uint32_t>(recNo_));
  return synced_;
}

// One step in the controlling order or in record order; false at an end.
bool DbServer::step(int direction) {
  if (NtxIndex* index = controlling()) {
    if (!synced_) {
      if (eof_) {
        if (direction > 0) return false;
        if (!index->last()) return false;
        synced_ = true;
        position(static_cast<int32_t>(index->currentRecord()));
        return true;
      }
      if (!syncOrder(*index)) return false;
    }
    if (!(direction > 0 ? index->next() : index->prev())) return false;
    return land(index);
  }
  if (eof_) {
    if (direction > 0) return false;
    uint32_t count = table_->refresh();
    if (count == 0) return false;
    position(static_cast<int32_t>(count));
    return true;
  }
  int32_t next = recNo_ + direction;
  if (next < 1) return false;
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

// From the top or the bottom: the first visible record in that direction; false (at the end of
// the file) when there is none.
bool DbServer::fromEnd(bool top) {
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
  return on;
}

bool DbServer::goEnd(bool top) {
  requireOpen(top ? "GoTop" : "GoBottom");
  if (!moveAllowed()) return false;
  flushRecord();
  found_ = false;
  bof_ = !fromEnd(top);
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
  synced_ = false;
  bof_ = !(target >= 1 && (target <= static_cast<int32_t>(table_->recordCount()) ||
                           target <= static_cast<int32_t>(table_->refresh())));
  if (bof_)  // out of range: at the end, with both flags set
    positionEof();
  else
    position(target);
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool DbServer::Skip(int32_t count) {
  requireOpen("Skip");
  if (!moveAllowed()) return false;
  flushRecord();
  found_ = false;
  if (count == 0) {  // the record read anew, both end flags kept
    loaded_ = false;
    Notify(NOTIFYRECORDCHANGE);
    return true;
  }
  bof_ = false;
  int direction = count > 0 ? 1 : -1;
  NtxIndex* index = controlling();
  if (index && !synced_ && !eof_ && !syncOrder(*index)) {
    // From a record its order leaves out: forward ends the order, backward starts it over.
    if (direction > 0) {
      positionEof();
    } else {
      fromEnd(true);
      bof_ = true;
      skippedBack_ = eof_;
    }
    Notify(NOTIFYRECORDCHANGE);
    return true;
  }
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
          synced_ = false;
          bool on2 = visible();
          while (!on2 && step(1)) on2 = visible();
          if (!on2) positionEof();
        }
      }
      break;
    }
  }
  // As the other programs report it: a backward skip clears the end flag, also where it ends
  // on the blank record (an empty table).
  skippedBack_ = direction < 0 && eof_;
  if (Notifying()) Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool DbServer::EoF() const {
  return eof_ && !skippedBack_;
}
bool DbServer::BoF() const {
  return bof_;
}
int32_t DbServer::RecNo() const {
  return table_ ? recNo_ : 0;
}
int32_t DbServer::RecCount() const {
  return table_ ? static_cast<int32_t>(table_->refresh()) : 0;
}

bool DbServer::Seek(const rt::Value& key, std::optional<bool> softSeekOn) {
  requireOpen("Seek");
  NtxIndex* index = controlling();
  if (!index) rt::raise(rt::EG_NOORDER, "DBFNTX", "Seek", "No controlling order");
  if (key.isString()) return SeekKey(key.string(), softSeekOn);
  const NtxHeader& h = index->header();
  std::string k = key.isNumeric() ? numericSeekKey(key, h.keySize, h.keyDecimals)
                                  : encodeKey(key, 0, h.keyDecimals);
  if (key.isDate()) k = rt::DToS(key.date());
  if (key.isLogic()) k.assign(1, key.logic() ? 'T' : 'F');
  return SeekKey(k, softSeekOn);
}

bool DbServer::SeekKey(std::string_view k, std::optional<bool> softSeekOn) {
  requireOpen("Seek");
  NtxIndex* index = controlling();
  if (!index) rt::raise(rt::EG_NOORDER, "DBFNTX", "Seek", "No controlling order");
  if (!moveAllowed()) return false;
  flushRecord();
  k = k.substr(0, index->header().keySize);
  bool on = index->seek(k);
  if (on) land(index);
  while (on && !visible()) on = index->next() && land(index);
  found_ = on && index->currentKey().compare(0, k.size(), k) == 0;
  bof_ = false;
  if (!found_ && !(on && softSeekOn.value_or(SetSoftSeek()))) {
    positionEof();
    bof_ = table_->refresh() == 0;  // as the other programs leave a seek in an empty table
  }
  if (Notifying()) Notify(NOTIFYRECORDCHANGE);
  return found_;
}

bool DbServer::Found() const {
  return found_;
}

}  // namespace db
