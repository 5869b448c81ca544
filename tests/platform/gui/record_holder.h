#pragma once
// Another process holding one record's lock of a shared table, as a user of another program
// in the office would, until it lets go.

#include <cstdint>
#include <string>

#include "platform/db/servers/db_server.h"
#include "tests/support/child_process.h"

namespace test {

class RecordHolder {
 public:
  RecordHolder(const std::string& table, int32_t record)
      : other_([&] {  // the other process touches nothing but the table, open until it ends
          auto* other = new db::DbServer(table, true);
          return other->Status().empty() && other->RLock(record);
        }) {}

  bool Holding() const { return other_.held(); }
  // Lets go of the lock: the other process ends.
  void Release() { other_.release(); }

 private:
  HoldingProcess other_;
};

}  // namespace test
