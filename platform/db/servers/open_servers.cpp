#include "platform/db/servers/open_servers.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/db/servers/db_server.h"

namespace db {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<DbServer*> servers;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

bool tracked(DbServer* server) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return std::find(r.servers.begin(), r.servers.end(), server) != r.servers.end();
}

}  // namespace

ServerTracking::ServerTracking(DbServer& server) : server_(server) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.servers.push_back(&server_);
}

ServerTracking::~ServerTracking() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.servers, &server_);
}

void CloseAllServers() {
  std::vector<DbServer*> servers;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    servers = r.servers;
  }
  // Newest first; a server that closing another one let go is skipped.
  for (auto it = servers.rbegin(); it != servers.rend(); ++it) {
    if (!tracked(*it) || !(*it)->Used()) continue;
    try {
      if ((*it)->InBatch()) (*it)->AbortBatch();
      (*it)->Close();
    } catch (const std::exception&) {
      // the program ends all the same; the system releases what is left
    }
  }
}

}  // namespace db
