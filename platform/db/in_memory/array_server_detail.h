#pragma once
// Shared by the parts of ArrayServer (not for other callers): the guard that suspends
// notifications and the check of a block's logic answer.

#include "platform/db/in_memory/array_server.h"
#include "platform/rt/error.h"

namespace db {

// Notifications stay off for the guard's lifetime, also when an error unwinds.
class ArrayServer::Suspended {
 public:
  explicit Suspended(ArrayServer& server) : server_(server) { server_.SuspendNotification(); }
  ~Suspended() { server_.ResetNotification(); }
  Suspended(const Suspended&) = delete;
  Suspended& operator=(const Suspended&) = delete;

 private:
  ArrayServer& server_;
};

namespace detail {

inline bool logicResult(const rt::Value& result, const char* operation) {
  if (!result.isLogic())
    rt::raise(rt::EG_ARG, "BASE", operation, "argument error: a logic value is expected");
  return result.logic();
}

}  // namespace detail
}  // namespace db
