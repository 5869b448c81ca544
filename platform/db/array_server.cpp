/*
 * An in-memory table over two shared arrays: a structure array with one entry per field (a name, a
 * type string and two integers) and a data array of rows, each row an array of values. It keeps a
 * 1-based current row number with eof and bof flags, a buffer holding the current row's values, a
 * deleted flag per row kept in step with the rows, and an optional filter block. Every move first
 * asks leave through an intent-to-move notification and stores the buffer back into the data
 * array. It then steps over hidden rows, reloads the buffer and notifies. The Suspended guard
 * silences notifications during the repositioning that a move does internally.
 */
#include "platform/db/array_server.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "platform/db/array_fields.h"
#include "platform/rt/compare.h"
#include "platform/rt/error.h"
#include "platform/rt/expr.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"

namespace db {
namespace {

// Filter blocks and Seek blocks must answer with a logical value; any other result raises an
// EG_ARG error instead of being read as true or false.
bool logicResult(const rt::Value& result, const char* operation) {
  if (!result.isLogic())
    rt::raise(rt::EG_ARG, "BASE", operation, "argument error: a logic value is expected");
  return result.logic();
}

// The candidate row of a filter given as text.
class RowContext : public rt::RecordContext {
 public:
  // The expression compiled in Filter resolves a name to FieldPos minus 1, and fieldValue adds the
  // 1 back, so a name reads the row element with that field's position.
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

// Notifications stay off for the guard's lifetime, also when an error unwinds.
class ArrayServer::Suspended {
 public:
  // Pairs SuspendNotification in the constructor with ResetNotification in the destructor, so an
  // error raised during a silenced move still restores notifications.
  explicit Suspended(ArrayServer& server) : server_(server) { server_.SuspendNotification(); }
  ~Suspended() { server_.ResetNotification(); }
  Suspended(const Suspended&) = delete;
  Suspended& operator=(const Suspended&) = delete;

 private:
  ArrayServer& server_;
};

ArrayServer::ArrayServer(rt::ArrayRef structure, rt::ArrayRef data)
    : data_(std::move(data)), structure_(std::move(structure)) {
  // Each structure entry must itself be an array whose first four elements give the field;
  // element() is given the operation name for its error.
  if (!structure_ || !data_)
    rt::raise(rt::EG_ARG, "BASE", "ArrayServer:Init", "argument error: arrays expected");
  std::vector<std::shared_ptr<const db::DataField>> fields;
  for (const rt::Value& entry : *structure_) {
    rt::Array& e = *entry.array();
    const std::string& name = element(e, 1, "ArrayServer:Init").string();
    auto spec = std::make_shared<db::FieldSpec>(name, element(e, 2, "ArrayServer:Init").string(),
                                                element(e, 3, "ArrayServer:Init").integer(),
                                                element(e, 4, "ArrayServer:Init").integer());
    fields.push_back(std::make_shared<db::DataField>(name, std::move(spec)));
  }
  setFields(std::move(fields));
  // defaults_ holds one default per field, in field order. Append and Pack take a fresh row from
  // it.
  defaults_ = rt::makeArray();
  for (int n = 1; n <= FCount(); ++n) defaults_->push_back(DefaultValue(n));
  deleted_.assign(data_->size(), false);
  // On an empty data array the position and flags keep their initial values; otherwise the server
  // starts on row 1 with its buffer loaded.
  if (count() > 0) {
    current_ = 1;
    eof_ = bof_ = false;
    buffer_ = copyOf(1);
  }
  HyperLabel(db::HyperLabel("ArrayServer", "ArrayServer"));
  // The hide-deleted switch is read once from the global setting here; later changes to that
  // setting do not reach this server, only HideDeleted does.
  hideDeleted_ = rt::SetDeleted();
}

// Fields

int ArrayServer::FieldPos(const rt::Value& field) const {
  // A string is matched against each field's Name() in field order and the first equal one wins; 0
  // means no such field. Any other value goes to the base class.
  if (!field.isString()) return DataServer::FieldPos(field);
  for (int n = 1; n <= FCount(); ++n)
    if (DataField(n)->Name() == field.string()) return n;
  return 0;
}

rt::Value& ArrayServer::bufferSlot(int field) const {
  return element(*buffer_, field, "FieldGet");
}

char ArrayServer::typeOf(int field) const {
  return DataField(field)->FieldSpec()->ValType();
}

rt::Value ArrayServer::FieldGet(const rt::Value& field) {
  const int n = FieldPos(field);
  // An unknown field or a position past the last row answers with the field's default, never with
  // a buffer value.
  if (n == 0 || eof_) return DefaultValue(field);
  return bufferSlot(n);
}

rt::Value ArrayServer::FieldPut(const rt::Value& field, const rt::Value& value) {
  const int n = FieldPos(field);
  // The value lands only in the buffer. The data array sees it at the next writeBack, which a
  // move, Commit or Close does. A value failing FieldValidate is dropped and the default is
  // returned without a notification.
  if (n == 0 || eof_ || !FieldValidate(n, value)) return DefaultValue(field);
  bufferSlot(n) = value;
  Notify(NOTIFYFIELDCHANGE, DataField(n)->NameSym());
  return value;
}

rt::Value ArrayServer::FieldGetFormatted(const rt::Value& field) {
  const int n = FieldPos(field);
  if (n == 0 || eof_) return DefaultValue(field);
  return DataField(n)->FieldSpec()->Transform(bufferSlot(n));
}

rt::Value ArrayServer::DefaultValue(const rt::Value& field) const {
  const int n = FieldPos(field);
  // The default follows the field's type letter; an unknown field gives an empty value.
  return n == 0 ? rt::Value() : defaultFor(typeOf(n));
}

rt::ArrayRef ArrayServer::EmptyRow() const {
  rt::ArrayRef result = rt::makeArray();
  // Built from the structure array rather than the fields: a 'C' column is filled with as many
  // spaces as its length, e.g. length 4 gives four spaces, and other types take their type's
  // default.
  for (const Column& column : columnsOf(*structure_, "EmptyRow"))
    result->push_back(column.type == 'C' ? rt::Value(rt::Space(column.length))
                                         : defaultFor(column.type));
  return result;
}

// Record buffer and visibility

const rt::ArrayRef& ArrayServer::row(uint32_t n) const {
  // Takes a 1-based row number; callers keep it between 1 and count().
  return (*data_)[n - 1].array();
}

void ArrayServer::writeBack() {
  // The range check keeps the phantom row past the end, and an empty table, from writing into the
  // data array.
  if (!eof_ && current_ >= 1 && current_ <= count()) (*data_)[current_ - 1] = buffer_;
}

void ArrayServer::reload() {
  if (!eof_) buffer_ = copyOf(current_);
}

// Sets current_ to n before calling the filter, because a text filter reads current_ and a block
// may read the server passed as its first argument. The second argument is the data array.
bool ArrayServer::hidden(uint32_t n) {
  if (hideDeleted_ && deleted_[n - 1]) return true;
  if (!filter_) return false;
  current_ = n;
  std::shared_ptr<ArrayServer> self = weak_from_this().lock();
  const std::array<rt::Value, 2> args{self ? rt::Value(self) : rt::Value(), rt::Value(data_)};
  return !logicResult((*filter_)(args), "Filter");
}

void ArrayServer::runToEnd() {
  // The position becomes count()+1, the row past the last one, which FieldGet and the buffer treat
  // as eof.
  current_ = count() + 1;
  eof_ = true;
}

// If row n is hidden, one silenced forward step finds the next visible row or reaches eof; reload
// then does nothing at eof.
void ArrayServer::landOnFirstVisible(uint32_t n) {
  current_ = n;
  eof_ = bof_ = false;
  if (hidden(n)) {
    Suspended quiet(*this);
    GoForward(1);
  }
  reload();
}

// Notifications

rt::Value ArrayServer::Notify(int kind, const rt::Value& description) {
  rt::Value answer = DataServer::Notify(kind, description);
  // A non-logical answer to the intent to move counts as consent, so a server nobody listens to
  // always moves.
  if (kind == NOTIFYINTENTTOMOVE && !answer.isLogic()) return true;
  return answer;
}

DataServer& ArrayServer::SuspendNotification() {
  // The suspend count is kept within the 16-bit signed range in both directions; going past it
  // raises EG_NUMOVERFLOW rather than wrapping.
  if (suspendCount() >= std::numeric_limits<int16_t>::max())
    rt::raise(rt::EG_NUMOVERFLOW, "BASE", "SuspendNotification", "numeric overflow");
  return DataServer::SuspendNotification();
}

DataServer& ArrayServer::ResetNotification() {
  if (suspendCount() <= std::numeric_limits<int16_t>::min())
    rt::raise(rt::EG_NUMOVERFLOW, "BASE", "ResetNotification", "numeric overflow");
  return DataServer::ResetNotification();
}

bool ArrayServer::moveGranted() {
  // An empty table refuses every move, so GoTop, GoBottom and GoTo leave it as it is and still
  // answer true.
  return count() > 0 && Notify(NOTIFYINTENTTOMOVE).logic();
}

// Moves

ArrayServer& ArrayServer::GoForward(uint32_t steps) {
  // Without hidden rows the step is plain arithmetic done in 64 bits, so current_ plus a large
  // step cannot wrap. Example: on row 3 of 5, GoForward(10) reaches 13, which is past 5, so the
  // server runs to eof.
  if (!passesOver()) {
    const uint64_t target = uint64_t{current_} + steps;
    if (target > count())
      runToEnd();
    else
      current_ = static_cast<uint32_t>(target);
    return *this;
  }
  // Each step goes to the next visible row. Running past the last row stops at eof even when steps
  // remain.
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
    // Stops at row 1 with bof set. Example: on row 2, GoBackward(5) lands on row 1 with bof.
    if (current_ <= steps) {
      current_ = 1;
      bof_ = true;
    } else {
      current_ -= steps;
    }
    return *this;
  }
  // When no visible row lies before, the position returns to the starting row and bof is set. If
  // that row is past the end, eof is set too. If it is itself hidden, the server moves on to the
  // next visible row, or to eof when it was the last row.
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
  // A refused move still reloads the buffer and sends a record-change notification, and Skip
  // answers true either way.
  if (moveGranted()) {
    writeBack();
    eof_ = bof_ = false;
    // Skip(0) rereads the current row from the data array, or keeps eof on the row past the end.
    if (steps == 0) {
      if (current_ > count())
        eof_ = true;
      else
        Refresh();
    } else if (steps > 0) {
      GoForward(static_cast<uint32_t>(steps));
    } else {
      // The negation is done in 64 bits, so the lowest int32 value becomes a valid unsigned step
      // count.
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
  // If the last row is hidden, one silenced backward step looks for a visible row before it.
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
  // Record 0 lands on row 1 with bof. A negative record becomes a large unsigned value, so it runs
  // to eof like any record past count(). Hidden rows are not skipped here.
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
  // Rebinds the buffer to the row stored in the data array without storing the buffer first.
  buffer_ = row(current_);
  Notify(NOTIFYRECORDCHANGE);
  return true;
}

bool ArrayServer::Append() {
  // Refused when a listener declines the move, or once the table holds kMaxAppendedRows rows. The
  // new row starts from defaults_, becomes the last row, and is current with eof and bof cleared.
  if (!Notify(NOTIFYINTENTTOMOVE).logic()) return false;
  if (count() >= kMaxAppendedRows) return false;
  writeBack();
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
  // At eof there is no row to store.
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

// Filter, hide-deleted switch, Seek and Sort

const std::string& ArrayServer::Filter(const rt::Value& filter) {
  if (filter.isString()) {
    // Field names in the text are resolved when it is compiled. The block evaluates the expression
    // against the row at current_ with that row's deleted flag, and hidden() sets current_ before
    // calling it.
    auto expression = std::make_shared<rt::Expression>(rt::compileExpression(
        filter.string(), [this](std::string_view name) { return FieldPos(rt::Symbol(name)) - 1; }));
    auto block = std::make_shared<const rt::CodeBlock>(
        [this, expression](std::span<const rt::Value>) -> rt::Value {
          return expression->evaluate(RowContext(*row(current_), current_, deleted_[current_ - 1]));
        });
    SetFilter(std::move(block), filter.string());
  } else if (filter.isBlock()) {
    SetFilter(filter.block());
  }
  return filterText_;
}

bool ArrayServer::SetFilter(rt::CodeBlockRef block, std::string text) {
  // A null block or a refused move leaves the filter as it was, and the answer is whether a filter
  // is set. Otherwise the filter is installed and the server lands silently on the first visible
  // row, then sends one go-top notification.
  if (!block || !moveGranted()) return filter_ != nullptr;
  {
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
  // Same order as SetFilter: a refused move keeps the filter, and the answer is whether none is
  // set.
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
  // A non-logical argument only reports the switch. Setting it moves to the top, so the current
  // row follows the new visibility.
  if (!on.isLogic()) return hideDeleted_;
  hideDeleted_ = on.logic();
  GoTop();
  Notify(NOTIFYFILECHANGE);
  return hideDeleted_;
}

bool ArrayServer::Seek(const rt::Value& key) {
  if (!moveGranted()) return !eof_;
  writeBack();
  // A block key is called with each row. Any other key is compared with each row's first element
  // through rt::equals. The search runs from row 1 and ignores any sort.
  auto matches = [&key](const rt::ArrayRef& candidate) {
    if (key.isBlock()) return logicResult(key.eval(std::array{rt::Value(candidate)}), "Seek");
    return rt::equals(element(*candidate, 1, "Seek"), key);
  };
  uint32_t found = 0;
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
  // An unknown field, or a refused move, leaves the order unchanged and still answers true.
  const int n = FieldPos(field);
  if (n == 0) return true;
  {
    Suspended quiet(*this);
    writeBack();
    std::vector<uint32_t> order(count());
    std::iota(order.begin(), order.end(), 1u);
    // Row numbers are sorted stably by the field's values. Example: values 3, 1, 3 give the order
    // 2, 1, 3, and the two equal rows keep their order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return rt::compare(element(*row(a), n, "Sort"), element(*row(b), n, "Sort")) < 0;
    });
    rt::Array rows;
    std::vector<bool> flags;
    // Rows and deleted flags are permuted together, so each flag stays with its row.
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
  // Only the flag is set; the row stays in the data array until Pack.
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

// Clears every flag without moving or notifying.
bool ArrayServer::RecallAll() {
  std::fill(deleted_.begin(), deleted_.end(), false);
  return true;
}

bool ArrayServer::Pack() {
  {
    Suspended quiet(*this);
    // Compacts the data array in place and keeps the remaining rows in order. Example: 5 rows with
    // rows 2 and 4 deleted leave 3 rows, and the server sits on row 3, the last one.
    size_t kept = 0;
    for (size_t i = 0; i < deleted_.size(); ++i)
      if (!deleted_[i]) (*data_)[kept++] = std::move((*data_)[i]);
    data_->resize(kept);
    deleted_.assign(kept, false);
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
