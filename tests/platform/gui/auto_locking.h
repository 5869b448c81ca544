#pragma once
// A table server for the tests of the windows: shared tables lock as the table server does
// by default.

#include "platform/db/db_server.h"
#include "platform/rt/error.h"

namespace test {

// Takes the record's lock on the first change, as the table server's default concurrency
// control does, and raises the lock error, with retry and default, while another holds it.
class AutoLocking : public db::DbServer {
 public:
  using db::DbServer::DbServer;
  rt::Value FieldPut(const rt::Value& field, const rt::Value& value) override {
    lock("FieldPut");
    return db::DbServer::FieldPut(field, value);
  }
  bool Delete() override {
    lock("Delete");
    return db::DbServer::Delete();
  }

 private:
  void lock(const char* operation) {
    if (!Shared() || EoF() || LockCurrentRecord()) return;
    rt::Error error;
    error.genCode = rt::EG_LOCK;
    error.subSystem = "DBFNTX";
    error.operation = operation;
    error.canRetry = error.canDefault = true;
    rt::raise(error);
  }
};

}  // namespace test
