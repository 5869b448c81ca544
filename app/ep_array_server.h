#pragma once
// The in-memory table server the program creates (the download dialog's file lists).

#include <string>

#include "platform/db/in_memory/array_server.h"

namespace app {

class EPArrayServer : public db::ArrayServer {
 public:
  using db::ArrayServer::ArrayServer;
  std::string className() const override { return "EPArrayServer"; }

  // Appends each row array itself (Append, the row as buffer, Commit). Stops with false at
  // the first row that Append refuses.
  bool AppendArray(const rt::ArrayRef& rows);
  // Flags every row deleted; Pack removes them.
  bool Zap();
};

}  // namespace app
