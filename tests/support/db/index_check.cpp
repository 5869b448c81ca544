/*
 * Checks index files against their table: every record is visited through DbServer and each index
 * computes its key through CurrentRecord, with field names bound to the server's positions. Then
 * walk follows each index's order and compares it with those keys. Each problem becomes one line
 * of that index's problems text, and walk also returns the records in index order.
 */
#include "tests/support/db/index_check.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/expr.h"

namespace test {
namespace {

// The server's current record as the index's expressions read it.
class CurrentRecord : public rt::RecordContext {
 public:
  explicit CurrentRecord(db::DbServer& server) : server_(server) {}
  // Index expressions count fields from zero and the server from one, matching the -1 in bind.
  rt::Value fieldValue(int index) const override { return server_.FieldGet(rt::Value(index + 1)); }
  int fieldWidth(int index) const override { return server_.FieldLen(rt::Value(index + 1)); }
  int32_t recordNumber() const override { return server_.RecNo(); }
  bool deleted() const override { return server_.Deleted(); }

 private:
  db::DbServer& server_;
};

// Walks the index against the keys its order gives the table's records.
IndexCheck walk(db::NtxIndex& ntx, const std::string& name,
                const std::map<int32_t, std::string>& keys) {
  IndexCheck check;
  auto problem = [&](const std::string& line) { check.problems += line + "\n"; };
  const bool unique = ntx.header().unique, descending = ntx.header().descending;
  std::map<int32_t, int> seen;
  std::set<std::string> keysHeld;
  std::string previous;
  for (bool on = ntx.first(); on; on = ntx.next()) {
    const std::string& key = ntx.currentKey();
    const auto record = static_cast<int32_t>(ntx.currentRecord());
    const std::string at = name + " position " + std::to_string(check.records.size() + 1) + ": ";
    // Equal neighbours pass; in an ascending index a "B" after "C" is out of order, in a
    // descending one a "C" after "B".
    if (!check.records.empty() && (descending ? key > previous : key < previous))
      problem(at + "key '" + key + "' out of order");
    // Ends the walk even if next() never stops: with 10 keyed records, the entry met after 1011
    // have been kept is reported and stops it.
    if (check.records.size() > keys.size() + 1000) {
      problem(at + "more entries than the table has records");
      break;
    }
    check.records.push_back(record);
    previous = key;
    auto current = keys.find(record);
    if (current == keys.end())
      problem(at + "record " + std::to_string(record) + " is not in the order");
    else if (current->second != key)
      problem(at + "record " + std::to_string(record) + " under '" + key + "', its key is '" +
              current->second + "'");
    // A record seen three times is still reported once, when it is seen the second time.
    if (++seen[record] == 2) problem(at + "record " + std::to_string(record) + " again");
    if (unique && !keysHeld.insert(key).second) problem(at + "key '" + key + "' again");
  }
  for (const auto& [record, key] : keys) {
    // A unique index keeps one record per key, so there a record counts as held when its key
    // appears at all.
    bool held = unique ? keysHeld.count(key) > 0 : seen.count(record) > 0;
    if (!held)
      problem(name + ": record " + std::to_string(record) + " missing (key '" + key + "')");
  }
  return check;
}

}  // namespace

std::vector<IndexCheck> checkIndexes(const std::filesystem::path& table,
                                     const std::vector<std::filesystem::path>& indexes) {
  std::vector<IndexCheck> checks(indexes.size());
  db::DbServer server(table.string(), true, true);
  // When the table does not open, every index gets the same single problem.
  if (!server.Used()) {
    for (IndexCheck& check : checks) check.problems = "the table does not open\n";
    return checks;
  }
  std::vector<std::unique_ptr<db::NtxIndex>> ntx;
  for (const auto& index : indexes) {
    ntx.push_back(std::make_unique<db::NtxIndex>(index, true, true));
    ntx.back()->bind([&](std::string_view name) { return server.FieldPos(rt::Value(name)) - 1; });
  }
  // A record keyOf gives no key for stays out of the map, so walk reports it if the index holds
  // it.
  std::vector<std::map<int32_t, std::string>> keys(indexes.size());  // of the records each takes
  CurrentRecord current(server);
  for (int32_t record = 1; record <= server.RecCount(); ++record) {
    server.GoTo(record);
    for (size_t i = 0; i < ntx.size(); ++i)
      if (std::optional<std::string> key = ntx[i]->keyOf(current)) keys[i][record] = *key;
  }
  for (size_t i = 0; i < ntx.size(); ++i)
    checks[i] = walk(*ntx[i], indexes[i].filename().string(), keys[i]);
  return checks;
}

IndexCheck checkIndex(const std::filesystem::path& table, const std::filesystem::path& index) {
  return checkIndexes(table, {index}).front();
}

}  // namespace test
