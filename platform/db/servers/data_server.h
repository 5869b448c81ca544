#pragma once
// Base of every table server (DBF tables, in-memory arrays): fields, a record pointer and
// notifications to the windows that show the server (its clients).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/servers/data_field.h"
#include "platform/db/servers/hyper_label.h"
#include "platform/rt/error.h"
#include "platform/rt/symbol.h"
#include "platform/rt/value.h"

namespace db {

// Notification kinds; the number is what is sent.
enum NotifyKind : int {
  NOTIFYFIELDCHANGE = -1,    // FieldPut stored a value; description: the field's name symbol
  NOTIFYCLOSE = 0,           // the server is closing
  NOTIFYCOMPLETION = 1,      // an operation completed
  NOTIFYINTENTTOMOVE = 2,    // asked before a move; a false answer cancels it
  NOTIFYRECORDCHANGE = 3,    // the current record changed
  NOTIFYGOBOTTOM = 4,        // moved to the last record
  NOTIFYGOTOP = 5,           // moved to the first record
  NOTIFYDELETE = 6,          // the current record was flagged deleted
  NOTIFYAPPEND = 7,          // a record was appended
  NOTIFYCLEARRELATION = 8,   // relations were cleared
  NOTIFYRELATIONCHANGE = 9,  // a relation changed
  NOTIFYFILECHANGE = 10,     // the whole contents may have changed
};

class DataServer;

// A window or browser that follows a server.
class DataClient {
 public:
  virtual ~DataClient() = default;
  // The client's answer; nil when it has none. For NOTIFYINTENTTOMOVE, false refuses the move.
  virtual rt::Value Notify(DataServer& server, int kind, const rt::Value& description) = 0;
};

class DataServer : public rt::Object {
 public:
  DataServer() = default;
  DataServer(const DataServer&) = delete;
  DataServer& operator=(const DataServer&) = delete;
  std::string className() const override { return "DataServer"; }

  // Fields. A field is given by number (1-based), name string or name symbol.
  int FCount() const { return static_cast<int>(fields_.size()); }
  virtual int FieldPos(const rt::Value& field) const;   // 0 when there is no such field
  std::string FieldName(const rt::Value& field) const;  // empty when there is no such field
  rt::Symbol FieldSym(const rt::Value& field) const;    // empty when there is no such field
  int FieldLen(const rt::Value& field) const;           // 0 when there is no such field
  // The field's descriptor; nullptr when there is no such field.
  std::shared_ptr<const db::DataField> DataField(int field) const;
  // Replaces a field's descriptor; false (and nothing changed) for a number out of range.
  virtual bool SetDataField(int field, std::shared_ptr<const db::DataField> descriptor);
  // Array of {name, type letter, length, decimals} per field.
  virtual rt::ArrayRef DBStruct() const;

  virtual rt::Value FieldGet(const rt::Value& field) = 0;
  // The value stored; nil when nothing was stored.
  virtual rt::Value FieldPut(const rt::Value& field, const rt::Value& value) = 0;
  virtual bool FieldValidate(int field, const rt::Value& value) const;

  // Record pointer.
  virtual bool GoTop() = 0;
  virtual bool GoBottom() = 0;
  virtual bool GoTo(int32_t record) = 0;
  virtual bool Skip(int32_t count = 1) = 0;
  virtual bool EoF() const = 0;
  virtual bool BoF() const = 0;
  virtual int32_t RecNo() const = 0;
  virtual int32_t RecCount() const = 0;
  virtual int32_t LastRec() const { return RecCount(); }
  virtual bool Append() = 0;
  virtual bool Delete() = 0;
  virtual bool Recall() = 0;
  virtual bool Deleted() const = 0;
  virtual bool Commit() = 0;
  virtual bool Close() = 0;

  // The server's label.
  const db::HyperLabel& HyperLabel() const { return label_; }
  void HyperLabel(db::HyperLabel label) { label_ = std::move(label); }
  // The failure of the last open or write (genCode 0: none; a successful open clears it), and
  // the status label made from it (empty when there is none), kept until the next failure.
  const rt::Error& LastError() const { return lastError_; }
  const db::HyperLabel& Status() const { return status_; }

  // Clients. A client must unregister before it is destroyed.
  void RegisterClient(DataClient* client);
  void UnRegisterClient(DataClient* client);
  // Delivers to every client while notifications are not suspended. The answer: false when
  // any client answered false, otherwise the last answer given; nil when there was none or
  // notifications are suspended.
  virtual rt::Value Notify(int kind, const rt::Value& description = {});
  virtual DataServer& SuspendNotification();
  virtual DataServer& ResetNotification();
  int suspendCount() const { return suspendCount_; }
  // Whether a notification now reaches a client, so that one whose description costs need
  // not be made.
  bool Notifying() const { return suspendCount_ == 0 && !clients_.empty(); }

 protected:
  void LastError(rt::Error error);
  // Replaces all field descriptors (at open).
  void setFields(std::vector<std::shared_ptr<const db::DataField>> fields);
  const std::vector<std::shared_ptr<const db::DataField>>& fields() const { return fields_; }

 private:
  std::vector<std::shared_ptr<const db::DataField>> fields_;
  // name (any letter case) -> field number
  std::unordered_map<std::string, int, rt::CaseInsensitiveHash, rt::CaseInsensitiveEqual>
      positions_;
  std::vector<DataClient*> clients_;
  db::HyperLabel label_;
  rt::Error lastError_;
  db::HyperLabel status_;
  int suspendCount_ = 0;
};

}  // namespace db
