// ArrayServer: construction, the fields of the record buffer and notifications.

#include "platform/db/in_memory/array_server.h"

#include <limits>

#include "platform/db/in_memory/array_fields.h"
#include "platform/db/in_memory/array_server_detail.h"
#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"

namespace db {

// Both arrays are kept as shared references: the data array is the table itself, and EmptyRow
// reads the structure again. Each structure entry becomes a DataField over a FieldSpec, and the
// defaults row built from those fields is what Append copies. count() measures the deleted flags,
// so every change to the number of rows must resize them too. With rows, the server stands on row
// 1 with a copied buffer; with none, eof_ and bof_ stay true.
ArrayServer::ArrayServer(rt::ArrayRef structure, rt::ArrayRef data)
    : data_(std::move(data)), structure_(std::move(structure)) {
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
  defaults_ = rt::makeArray();
  for (int n = 1; n <= FCount(); ++n) defaults_->push_back(DefaultValue(n));
  deleted_.assign(data_->size(), false);
  if (count() > 0) {
    current_ = 1;
    eof_ = bof_ = false;
    buffer_ = copyOf(1);
  }
  HyperLabel(db::HyperLabel("ArrayServer", "ArrayServer"));
  hideDeleted_ = rt::SetDeleted();
}

// Fields

int ArrayServer::FieldPos(const rt::Value& field) const {
  // Symbols and numbers go to the base class; a string is compared exactly, case included, with
  // each field name, and 0 means no match.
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
  // At end of file there is no row behind the buffer, so the type default is returned instead of a
  // buffer slot.
  if (n == 0 || eof_) return DefaultValue(field);
  return bufferSlot(n);
}

rt::Value ArrayServer::FieldPut(const rt::Value& field, const rt::Value& value) {
  const int n = FieldPos(field);
  // An unknown field, end of file or failed validation leaves the buffer unchanged and returns the
  // default; only a stored value sends NOTIFYFIELDCHANGE with the field's symbol.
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
  return n == 0 ? rt::Value() : defaultFor(typeOf(n));
}

rt::ArrayRef ArrayServer::EmptyRow() const {
  rt::ArrayRef result = rt::makeArray();
  // The row is built from the structure array rather than the fields, so a C column of length 10
  // gives ten spaces where defaultFor would give an empty string.
  for (const Column& column : columnsOf(*structure_, "EmptyRow"))
    result->push_back(column.type == 'C' ? rt::Value(rt::Space(column.length))
                                         : defaultFor(column.type));
  return result;
}

// Notifications

rt::Value ArrayServer::Notify(int kind, const rt::Value& description) {
  rt::Value answer = DataServer::Notify(kind, description);
  // A missing or non-logic answer counts as consent, which lets moveGranted call logic() on the
  // result.
  if (kind == NOTIFYINTENTTOMOVE && !answer.isLogic()) return true;
  return answer;
}

DataServer& ArrayServer::SuspendNotification() {
  // The suspend counter is kept within 16 bits: a call at the maximum raises an overflow instead
  // of passing it, and ResetNotification does the same at the minimum.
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
  // Without rows, every move is refused before any client is asked.
  return count() > 0 && Notify(NOTIFYINTENTTOMOVE).logic();
}

}  // namespace db
