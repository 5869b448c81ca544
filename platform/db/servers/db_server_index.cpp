// The table server's indexes: opening them, choosing the controlling order and building a
// new index from the table.

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_key.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/servers/db_server_detail.h"
#include "platform/db/servers/server_status.h"
#include "platform/rt/error.h"

namespace db {

bool DbServer::SetIndex(std::string_view fileName) {
  requireOpen("SetIndex");
  std::unique_ptr<NtxIndex> index;
  try {
    index = std::make_unique<NtxIndex>(detail::hostFile(fileName, ".ntx"), table_->shared(),
                                       table_->readOnly());
    bindIndex(*index);
    // Joins a batch that is already open, so this index stages its changes like the indexes opened
    // before it.
    if (InBatch()) index->beginStaging();
  } catch (const rt::RuntimeError& e) {
    // A missing index file returns false and records no failure; any other open or bind failure
    // goes through fail, naming the requested file when the error names none.
    if (e.error().genCode == rt::EG_OPEN && e.error().osCode == ENOENT) return false;  // none
    return fail(detail::namingFile(e.error(), fileName), kSetIndexOperation);
  }
  // The index is listed only after binding succeeds. The first index opened becomes the
  // controlling order; later ones leave the current order unchanged.
  indexes_.push_back(std::move(index));
  if (order_ == 0) order_ = 1;
  synced_ = false;
  return true;
}

// Compiles the index's expressions over our fields and checks its key width.
void DbServer::bindIndex(NtxIndex& index) {
  // FieldPos is 1-based and gives 0 for an unknown name, so the resolver yields a 0-based field
  // index, or -1 when no field matches.
  index.bind([this](std::string_view name) { return FieldPos(rt::Value(name)) - 1; });
  std::string blank = table_->blankRecord();
  // The key is evaluated against a blank record numbered 0. This only measures the key against the
  // header's width and reads nothing from the table.
  if (!index.checkKeySize(Record(*table_, blank, 0)))
    rt::raise(rt::EG_CORRUPTION, "DBFNTX", "SetIndex", "Index key size does not match its key",
              index.path());
}

bool DbServer::SetOrder(const rt::Value& order) {
  requireOpen("SetOrder");
  int found = -1;
  if (order.isNumeric()) {
    int n = order.integer();
    // Order 0 is accepted and means record order. With two indexes open, 0, 1 and 2 are valid and
    // 3 returns false.
    if (n >= 0 && n <= OrderCount()) found = n;
  } else if (order.isString() || order.isSymbol()) {
    std::string name = order.isSymbol() ? order.symbol().key() : order.string();
    // Matching ignores case and compares either the tag name or the file's stem; the first index
    // that matches wins.
    for (size_t i = 0; i < indexes_.size() && found < 0; ++i)
      if (rt::iequals(indexes_[i]->name(), name) ||
          rt::iequals(std::filesystem::path(indexes_[i]->path()).stem().string(), name))
        found = static_cast<int>(i) + 1;
  }
  if (found < 0) return false;
  order_ = found;
  synced_ = false;
  return true;
}

int DbServer::IndexOrd() const {
  return order_;
}
int DbServer::OrderCount() const {
  return static_cast<int>(indexes_.size());
}

std::string DbServer::IndexKey(int order) const {
  // Order 0 asks for the controlling order. Any number out of range, including 0 with no
  // controlling order, gives an empty string.
  int n = order == 0 ? order_ : order;
  return n >= 1 && n <= OrderCount() ? indexes_[n - 1]->header().keyExpression : std::string();
}

bool DbServer::CreateOrder(std::string_view fileName, std::string_view keyExpression,
                           std::string_view forCondition, bool unique, bool descending) {
  requireOpen("CreateOrder");
  flushRecord();
  auto resolver = [this](std::string_view name) { return FieldPos(rt::Value(name)) - 1; };
  rt::Expression key = rt::compileExpression(keyExpression, resolver);
  std::string blank = table_->blankRecord();
  rt::Value sample = key.evaluate(Record(*table_, blank, 0));
  NtxHeader header;
  header.keyExpression = std::string(keyExpression);
  header.forCondition = std::string(forCondition);
  header.unique = unique;
  header.descending = descending;
  int width = 0, decimals = 0;
  // The width comes from evaluating the key on a blank record. For example, a key that is a
  // 10-character field gives a 10-byte key.
  switch (keyType(sample)) {
    case 'C':
      width = static_cast<int>(sample.string().size());
      break;
    case 'N': {
      int field = FieldPos(rt::Value(keyExpression));
      // A key that is exactly one numeric field keeps that field's width and decimals. Any other
      // numeric key gets 10 digits plus the decimals and a point, so 2 decimals give 13.
      width = field ? table_->fields()[field - 1].info.length
                    : 10 + (sample.decimals() ? sample.decimals() + 1 : 0);
      decimals = field ? table_->fields()[field - 1].info.decimals : sample.decimals();
      break;
    }
    case 'D':
      width = 8;
      break;
    case 'L':
      width = 1;
      break;
    default:
      rt::raise(rt::EG_DATATYPE, "DBFNTX", "CreateOrder", "Key expression has no key type");
  }
  if (width < 1 || width > 256)
    rt::raise(rt::EG_DATAWIDTH, "DBFNTX", "CreateOrder", "Key must be 1 to 256 bytes wide");
  header.setKeySize(width, decimals);
  header.version = 0;  // the build is its first update
  std::filesystem::path path = detail::hostFile(fileName, ".ntx");
  // The tag is the upper-cased first 10 characters of the file's stem.
  header.tagName = rt::upperAscii(path.stem().string().substr(0, 10));
  NtxIndex::create(path, header);
  auto index = std::make_unique<NtxIndex>(path, table_->shared(), false);
  bindIndex(*index);
  index->beginUpdate();
  try {
    // refresh supplies the current record count, so the build covers every record up to it.
    // endUpdate runs whether the build succeeds or throws.
    index->buildTree(entriesOf(*index, table_->refresh()));
  } catch (...) {
    index->endUpdate();
    throw;
  }
  index->endUpdate();
  indexes_.push_back(std::move(index));
  // The new index becomes the controlling order, and GoTop moves to its first visible record.
  order_ = OrderCount();
  GoTop();
  return true;
}

std::vector<NtxIndex::Entry> DbServer::entriesOf(NtxIndex& index, uint32_t count) {
  std::vector<NtxIndex::Entry> entries;
  std::unordered_set<std::string> keys;  // a unique index holds the first record of each
  std::string bytes;
  for (uint32_t rec = 1; rec <= count; ++rec) {
    table_->readRecord(rec, bytes);
    std::optional<std::string> key = index.keyOf(Record(*table_, bytes, rec));
    // keyOf gives no key for a record the FOR condition leaves out. Records are scanned in
    // ascending order, so a unique index keeps the lowest record number for each key.
    if (key && (!index.header().unique || keys.insert(*key).second))
      entries.emplace_back(std::move(*key), rec);
  }
  return entries;
}

}  // namespace db
