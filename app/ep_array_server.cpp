/*
 * Bulk operations on the in-memory table: appending many row arrays, each through its own Append
 * and Commit, and flagging every row deleted in one pass.
 */
#include "app/ep_array_server.h"

#include <algorithm>

namespace app {

bool EPArrayServer::AppendArray(const rt::ArrayRef& rows) {
  for (const rt::Value& item : *rows) {
    const rt::ArrayRef& newRow = item.array();
    if (!Append()) return false;
    setBuffer(newRow);
    Commit();
  }
  return true;
}

bool EPArrayServer::Zap() {
  std::fill(deletedFlags().begin(), deletedFlags().end(), true);
  return true;
}

}  // namespace app
