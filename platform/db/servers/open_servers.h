#pragma once
// The table servers the program holds, so that an error that ends the program can close
// every open table first (the run time's close-all hook).

namespace db {

class DbServer;

// Tracks a server while it lives: a member of every DbServer.
class ServerTracking {
 public:
  explicit ServerTracking(DbServer& server);
  ~ServerTracking();
  ServerTracking(const ServerTracking&) = delete;
  ServerTracking& operator=(const ServerTracking&) = delete;

 private:
  DbServer& server_;
};

// Closes every open table: a batch still open is dropped (only an explicit end commits it),
// the record buffer is written, the header brought up to date and the locks released. A
// table that fails to close is left to the operating system; nothing raises.
void CloseAllServers();

}  // namespace db
