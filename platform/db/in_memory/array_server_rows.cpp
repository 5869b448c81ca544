// ArrayServer: the filter, the hide-deleted switch, Seek, Sort and the deleted flags of rows.

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

#include "platform/db/in_memory/array_fields.h"
#include "platform/db/in_memory/array_server.h"
#include "platform/db/in_memory/array_server_detail.h"
#include "platform/rt/compare.h"
#include "platform/rt/expr.h"

namespace db {

using detail::logicResult;

namespace {

// The candidate row of a filter given as text.
class RowContext : public rt::RecordContext {
 public:
  // Gives a text filter read access to one row; the filter's 0-based field indexes become 1-based
  // element access.
  RowContext(rt::Array& row, uint32_t number, bool deleted)
      : row_(row), number_(number), deleted_(deleted) {}
  rt::Value fieldValue(int index) const override { return element(row_, index + 1, "Filter"); }
  int32_t recordNumber() const override { return static_cast<int32_t>(number_); }
  bool deleted() const override { return deleted_; }

 private:
  rt::Array& row_;
  uint32_t number_;
  bool deleted_;
};

}  // namespace

// Filter, hide-deleted switch, Seek and Sort

const std::string& ArrayServer::Filter(const rt::Value& filter) {
  if (filter.isString()) {
    // Field names in the text are resolved through FieldPos to 0-based indexes, so an unknown name
    // gives -1.
    auto expression = std::make_shared<rt::Expression>(rt::compileExpression(
        filter.string(), [this](std::string_view name) { return FieldPos(rt::Symbol(name)) - 1; }));
    auto block = std::make_shared<const rt::CodeBlock>(
        [this, expression](std::span<const rt::Value>) -> rt::Value {
          // The block ignores its arguments and evaluates against the row at current_, which
          // hidden sets before each call.
          return expression->evaluate(RowContext(*row(current_), current_, deleted_[current_ - 1]));
        });
    SetFilter(std::move(block), filter.string());
  } else if (filter.isBlock()) {
    SetFilter(filter.block());
  }
  return filterText_;
}

bool ArrayServer::SetFilter(rt::CodeBlockRef block, std::string text) {
  // A null block or a refused move changes nothing, and the result then tells whether a filter is
  // installed.
  if (!block || !moveGranted()) return filter_ != nullptr;
  {
    // Notifications stay off while the position moves to the first visible row, so clients receive
    // only the single NOTIFYGOTOP that follows.
    Suspended quiet(*this);
    writeBack();
    filter_ = std::move(block);
    filterText_ = std::move(text);
    landOnFirstVisible(1);
  }
  Notify(NOTIFYGOTOP);
  return true;
}

bool ArrayServer::ClearFilter() {
  if (!moveGranted()) return filter_ == nullptr;
  {
    Suspended quiet(*this);
    writeBack();
    filter_.reset();
    filterText_.clear();
    landOnFirstVisible(1);
  }
  Notify(NOTIFYGOTOP);
  return true;
}

bool ArrayServer::HideDeleted(const rt::Value& on) {
  if (!on.isLogic()) return hideDeleted_;
  hideDeleted_ = on.logic();
  // A client may refuse GoTop, but NOTIFYFILECHANGE goes out either way.
  GoTop();
  Notify(NOTIFYFILECHANGE);
  return hideDeleted_;
}

bool ArrayServer::Seek(const rt::Value& key) {
  if (!moveGranted()) return !eof_;
  writeBack();
  auto matches = [&key](const rt::ArrayRef& candidate) {
    // A key block receives the row array and must answer with a logic value; any other key is
    // compared by rt::equals with the row's first value.
    if (key.isBlock()) return logicResult(key.eval(std::array{rt::Value(candidate)}), "Seek");
    return rt::equals(element(*candidate, 1, "Seek"), key);
  };
  uint32_t found = 0;
  // Every row is tested, hidden or not, and the scan stops at the first match.
  for (uint32_t n = 1; n <= count() && found == 0; ++n)
    if (matches(row(n))) found = n;
  // A hidden match gives way to the next visible row.
  if (found == 0)
    runToEnd();
  else
    landOnFirstVisible(found);
  Notify(NOTIFYRECORDCHANGE);
  return !eof_;
}

bool ArrayServer::Sort(const rt::Value& field) {
  if (!moveGranted()) return true;
  const int n = FieldPos(field);
  if (n == 0) return true;
  {
    Suspended quiet(*this);
    writeBack();
    std::vector<uint32_t> order(count());
    std::iota(order.begin(), order.end(), 1u);
    // Stable-sorting the row numbers keeps rows with equal keys in their old order. Rows and flags
    // are then rebuilt in that order, so each deleted flag stays with its row.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return rt::compare(element(*row(a), n, "Sort"), element(*row(b), n, "Sort")) < 0;
    });
    rt::Array rows;
    std::vector<bool> flags;
    for (uint32_t i : order) {
      rows.push_back((*data_)[i - 1]);
      flags.push_back(deleted_[i - 1]);
    }
    *data_ = std::move(rows);
    deleted_ = std::move(flags);
    landOnFirstVisible(1);
  }
  Notify(NOTIFYGOTOP);
  return true;
}

// Deleted rows

bool ArrayServer::Delete() {
  if (eof_) return true;
  // The row is flagged without moving, so a row hidden by the switch stays current until the next
  // move passes over it.
  deleted_[current_ - 1] = true;
  Notify(NOTIFYDELETE);
  return true;
}

bool ArrayServer::Deleted() const {
  return !eof_ && deleted_[current_ - 1];
}

bool ArrayServer::Recall() {
  if (!eof_) deleted_[current_ - 1] = false;
  return true;
}

bool ArrayServer::RecallAll() {
  std::fill(deleted_.begin(), deleted_.end(), false);
  return true;
}

bool ArrayServer::Pack() {
  {
    Suspended quiet(*this);
    size_t kept = 0;
    for (size_t i = 0; i < deleted_.size(); ++i)
      if (!deleted_[i]) (*data_)[kept++] = std::move((*data_)[i]);
    data_->resize(kept);
    deleted_.assign(kept, false);
    // Afterwards the server stands on the last row, whose stored array becomes the buffer; with no
    // rows left, the buffer is a fresh copy of the defaults.
    current_ = count();
    if (current_ > 0) {
      buffer_ = row(current_);
      eof_ = bof_ = false;
    } else {
      buffer_ = std::make_shared<rt::Array>(*defaults_);
      eof_ = bof_ = true;
    }
  }
  Notify(NOTIFYFILECHANGE);
  return true;
}

}  // namespace db
