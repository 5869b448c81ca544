// ArrayServer: the record buffer, which rows are hidden, and the moves (GoTop, GoBottom,
// GoTo, Skip) with Append, Commit and Close.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/db/in_memory/array_server.h"
#include "platform/db/in_memory/array_server_detail.h"

namespace db {

using detail::logicResult;

// Record buffer and visibility

const rt::ArrayRef& ArrayServer::row(uint32_t n) const {
  // n is 1-based and unchecked; callers keep it between 1 and count().
  return (*data_)[n - 1].array();
}

void ArrayServer::writeBack() {
  // The buffer array itself becomes the stored row, not a copy, so the next reload must copy again
  // before any edit.
  if (!eof_ && current_ >= 1 && current_ <= count()) (*data_)[current_ - 1] = buffer_;
}

void ArrayServer::reload() {
  if (!eof_) buffer_ = copyOf(current_);
}

// A filter sees the row under test through RecNo, so this sets current_ to n as a side effect. The
// server is passed as nil when no shared_ptr owns it.
bool ArrayServer::hidden(uint32_t n) {
  if (hideDeleted_ && deleted_[n - 1]) return true;
  if (!filter_) return false;
  current_ = n;
  std::shared_ptr<ArrayServer> self = weak_from_this().lock();
  const std::array<rt::Value, 2> args{self ? rt::Value(self) : rt::Value(), rt::Value(data_)};
  return !logicResult((*filter_)(args), "Filter");
}

void ArrayServer::runToEnd() {
  current_ = count() + 1;
  eof_ = true;
}

// If row n is hidden, the step forward runs with notifications suspended and may reach end of
// file; in that case reload leaves the buffer as it is.
void ArrayServer::landOnFirstVisible(uint32_t n) {
  current_ = n;
  eof_ = bof_ = false;
  if (hidden(n)) {
    Suspended quiet(*this);
    GoForward(1);
  }
  reload();
}

// Moves

ArrayServer& ArrayServer::GoForward(uint32_t steps) {
  // Without hidden rows, a step is plain arithmetic done in 64 bits, so a large count cannot wrap;
  // with count() 5 at row 4, three steps run to end of file.
  if (!passesOver()) {
    const uint64_t target = uint64_t{current_} + steps;
    if (target > count())
      runToEnd();
    else
      current_ = static_cast<uint32_t>(target);
    return *this;
  }
  for (uint32_t i = 0; i < steps; ++i) {
    ++current_;
    while (current_ <= count() && hidden(current_)) ++current_;
    if (current_ > count()) {
      runToEnd();
      break;
    }
  }
  return *this;
}

ArrayServer& ArrayServer::GoBackward(uint32_t steps) {
  if (!passesOver()) {
    if (current_ <= steps) {
      current_ = 1;
      bof_ = true;
    } else {
      current_ -= steps;
    }
    return *this;
  }
  // When no visible row lies before, the position returns to start, or, if start is now hidden,
  // moves to the next visible row or to end of file; bof_ is set in each of these cases.
  const uint32_t start = current_;
  for (uint32_t i = 0; i < steps; ++i) {
    --current_;
    while (current_ > 0 && hidden(current_)) --current_;
    if (current_ > 0) continue;
    // No visible row before: back to the starting row.
    current_ = start;
    if (start > count()) {
      eof_ = true;
    } else if (hidden(start)) {
      if (start < count()) {
        Suspended quiet(*this);
        GoForward(1);
      } else {
        runToEnd();
      }
    }
    bof_ = true;
    break;
  }
  return *this;
}

bool ArrayServer::Skip(int32_t steps) {
  // A refused move goes straight to the reload and the notification, so Skip always returns true
  // and always sends NOTIFYRECORDCHANGE.
  if (moveGranted()) {
    writeBack();
    eof_ = bof_ = false;
    if (steps == 0) {
      if (current_ > count())
        eof_ = true;
      else
        Refresh();
    } else if (steps > 0) {
      GoForward(static_cast<uint32_t>(steps));
    } else {
      // Negating in 64 bits turns -2147483648 into 2147483648 without overflow.
      GoBackward(static_cast<uint32_t>(-int64_t{steps}));
    }
  }
  reload();
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool ArrayServer::GoTop() {
  if (!moveGranted()) return true;
  writeBack();
  landOnFirstVisible(1);
  Notify(NOTIFYGOTOP);
  return true;
}

bool ArrayServer::GoBottom() {
  if (!moveGranted()) return true;
  writeBack();
  current_ = count();
  eof_ = bof_ = false;
  if (hidden(current_)) {
    Suspended quiet(*this);
    GoBackward(1);
  }
  reload();
  Notify(NOTIFYGOBOTTOM);
  return true;
}

bool ArrayServer::GoTo(int32_t record) {
  if (!moveGranted()) return true;
  writeBack();
  const auto n = static_cast<uint32_t>(record);
  // Record 0 stands on row 1 with BoF set.
  if (n < 1) {
    current_ = 1;
    bof_ = true;
    eof_ = false;
    reload();
  } else if (n > count()) {
    runToEnd();
  } else {
    current_ = n;
    eof_ = bof_ = false;
    reload();
  }
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

int32_t ArrayServer::RecNo(int32_t record) {
  GoTo(record);
  return RecNo();
}

bool ArrayServer::Refresh() {
  if (eof_) return true;
  // Unlike reload, this makes the buffer the stored row array itself, so field writes go straight
  // into the data.
  buffer_ = row(current_);
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool ArrayServer::Append() {
  if (!Notify(NOTIFYINTENTTOMOVE).logic()) return false;
  if (count() >= kMaxAppendedRows) return false;
  writeBack();
  // The new row is a copy of the defaults and is also the buffer, so field writes land in it
  // without a write back.
  buffer_ = std::make_shared<rt::Array>(*defaults_);
  data_->push_back(buffer_);
  deleted_.push_back(false);
  current_ = count();
  eof_ = bof_ = false;
  Notify(NOTIFYAPPEND);
  return true;
}

void ArrayServer::setBuffer(rt::ArrayRef row) {
  buffer_ = std::move(row);
}

bool ArrayServer::Commit() {
  if (eof_) return true;
  writeBack();
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool ArrayServer::Close() {
  Commit();
  Notify(NOTIFYCLOSE);
  return true;
}

}  // namespace db
