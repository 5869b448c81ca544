// Fields, notifications and the recorded failure common to every table server.

#include "platform/db/servers/data_server.h"

#include <algorithm>

#include "platform/db/servers/server_status.h"
#include "platform/rt/error.h"

namespace db {

// A number must lie in 1..FCount, so 4 with 3 fields gives 0. A symbol's key or a string is looked
// up with its trailing blanks cut, so "NAME  " finds NAME. Any other kind of value gives 0.
int DataServer::FieldPos(const rt::Value& field) const {
  if (field.isNumeric()) {
    int n = field.integer();
    return n >= 1 && n <= FCount() ? n : 0;
  }
  std::string_view name;
  if (field.isSymbol())
    name = field.symbol().key();
  else if (field.isString())
    name = field.string();
  else
    return 0;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  auto it = positions_.find(name);
  return it == positions_.end() ? 0 : it->second;
}

std::string DataServer::FieldName(const rt::Value& field) const {
  int n = FieldPos(field);
  return n ? fields_[n - 1]->Name() : std::string();
}

rt::Symbol DataServer::FieldSym(const rt::Value& field) const {
  int n = FieldPos(field);
  return n ? fields_[n - 1]->NameSym() : rt::Symbol();
}

int DataServer::FieldLen(const rt::Value& field) const {
  int n = FieldPos(field);
  // A field without a spec has length 0.
  return n && fields_[n - 1]->FieldSpec() ? fields_[n - 1]->FieldSpec()->Length() : 0;
}

std::shared_ptr<const db::DataField> DataServer::DataField(int field) const {
  return field >= 1 && field <= FCount() ? fields_[field - 1] : nullptr;
}

// Status is rebuilt from every error recorded here, so it always describes LastError.
void DataServer::LastError(rt::Error error) {
  lastError_ = std::move(error);
  status_ = StatusLabel(lastError_);
}

// positions_ is left as it is, so a lookup by name still finds the field under the name set at
// open.
bool DataServer::SetDataField(int field, std::shared_ptr<const db::DataField> descriptor) {
  if (field < 1 || field > FCount() || !descriptor) return false;
  fields_[field - 1] = std::move(descriptor);
  return true;
}

rt::ArrayRef DataServer::DBStruct() const {
  rt::ArrayRef result = rt::makeArray();
  for (const auto& f : fields_) {
    const auto& spec = f->FieldSpec();
    result->push_back(rt::makeArray(
        {rt::Value(f->Name()), rt::Value(std::string(1, spec ? spec->ValType() : ' ')),
         rt::Value(spec ? spec->Length() : 0), rt::Value(spec ? spec->Decimals() : 0)}));
  }
  return result;
}

// An unknown field fails; a field without a spec accepts any value.
bool DataServer::FieldValidate(int field, const rt::Value& value) const {
  auto f = DataField(field);
  return f && (!f->FieldSpec() || f->FieldSpec()->PerformValidations(value));
}

// A null or already registered client is ignored, so each client gets a notification once.
void DataServer::RegisterClient(DataClient* client) {
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void DataServer::UnRegisterClient(DataClient* client) {
  std::erase(clients_, client);
}

// Delivery runs over a copy of the list, so a client may register or unregister while it is
// notified, and one that an earlier client unregistered is skipped. Answers nil, 5, true give
// true; answers nil, false, 5 give false.
rt::Value DataServer::Notify(int kind, const rt::Value& description) {
  if (suspendCount_ != 0 || clients_.empty()) return {};
  rt::Value answer;
  bool refused = false;
  for (DataClient* client : std::vector<DataClient*>(clients_)) {
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) continue;
    rt::Value a = client->Notify(*this, kind, description);
    if (a.isLogic() && !a.logic()) refused = true;
    if (!a.isNil()) answer = a;
  }
  return refused ? rt::Value(false) : answer;
}

// Calls nest: two suspensions need two resets before Notify delivers again.
DataServer& DataServer::SuspendNotification() {
  ++suspendCount_;
  return *this;
}

DataServer& DataServer::ResetNotification() {
  --suspendCount_;
  return *this;
}

// Field numbers count from 1. emplace keeps the first of two equal names (in any letter case), so
// that name finds the earlier field.
void DataServer::setFields(std::vector<std::shared_ptr<const db::DataField>> fields) {
  fields_ = std::move(fields);
  positions_.clear();
  for (size_t i = 0; i < fields_.size(); ++i)
    positions_.emplace(fields_[i]->NameSym().key(), static_cast<int>(i + 1));
}

}  // namespace db
