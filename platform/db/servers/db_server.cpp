// The table server: opening, closing and creating tables, their structure and header values.

#include "platform/db/servers/db_server.h"

#include <filesystem>
#include <new>
#include <utility>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server_detail.h"
#include "platform/db/servers/field_spec.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/scope_guards.h"
#include "platform/rt/switches.h"

namespace db {
namespace {

// Another user holds what the operation needs: the network-error flag is set.
bool heldByAnother(const rt::Error& error) {
  // These are the codes that fail takes as another user's hold, and for them it sets NetErr.
  return error.genCode == rt::EG_SHARED || error.genCode == rt::EG_LOCK ||
         error.genCode == rt::EG_APPENDLOCK;
}

}  // namespace

std::filesystem::path DbServer::TableFile(std::string_view fileName) {
  return detail::hostFile(fileName, ".dbf");
}

DbServer::DbServer() = default;

DbServer::DbServer(std::string_view fileName, std::optional<bool> shared, bool readOnly,
                   std::string_view driver, std::vector<std::string> indexes) {
  Init(fileName, shared, readOnly, driver, std::move(indexes));
}

// Close can raise rt::RuntimeError, which must not leave a destructor.
DbServer::~DbServer() {
  try {
    Close();
  } catch (const rt::RuntimeError&) {
    // nothing more can be done while the server goes away
  }
}

// Always answers false, so a caller can return fail(...) directly.
bool DbServer::fail(rt::Error error, std::string_view operation) {
  error.operation = operation;
  if (heldByAnother(error)) rt::NetErr(true);
  LastError(std::move(error));
  return false;
}

// Close comes first, so a server reopened on another file keeps nothing of the last one. An
// unknown driver fails before any file is touched.
bool DbServer::Init(std::string_view fileName, std::optional<bool> shared, bool readOnly,
                    std::string_view driver, std::vector<std::string> indexes) {
  Close();
  indexNames_ = std::move(indexes);
  if (!driver.empty() && !rt::iequals(driver, "DBFNTX") && !rt::iequals(driver, "AXDBFNTX"))
    return fail(
        detail::serverError(rt::EG_UNSUPPORTED, "Unknown database driver: " + std::string(driver)),
        "DbServer:Init");
  driver_ = driver.empty() ? "DBFNTX" : rt::upperAscii(driver);
  try {
    std::filesystem::path file = detail::hostFile(fileName, ".dbf");
    // Recovery runs before the table is opened, so the records read below come after any journal
    // that a writer left when it died has been dealt with.
    Pager::recover(file, {}, indexNames_);  // what a writer that died left half done
    table_ = std::make_unique<DbfTable>(file, shared.value_or(!rt::SetExclusive()), readOnly);
    pager_ = std::make_unique<Pager>(table_->path());
  } catch (const rt::RuntimeError& e) {
    // A failure here leaves LastError naming the file, and Init answers false rather than raising.
    return fail(detail::namingFile(e.error(), fileName), "DbServer:Init");
  } catch (const std::bad_alloc&) {
    table_.reset();
    return fail(detail::serverError(rt::EG_MEM, "Not enough memory to open the table",
                                    std::string(fileName)),
                "DbServer:Init");
  }
  // Descriptors are rebuilt from the table's header on each open: one per field, its spec made
  // from the name, type letter, length and decimals.
  std::vector<std::shared_ptr<const db::DataField>> fields;
  for (const DbfField& f : table_->fields()) {
    auto spec = std::make_shared<db::FieldSpec>(f.info.name, std::string(1, f.info.type),
                                                f.info.length, f.info.decimals);
    fields.push_back(std::make_shared<db::DataField>(f.info.name, spec));
  }
  setFields(std::move(fields));
  // For /data/Cust.dbf the label is CUST, with Cust as its second part.
  std::string base = std::filesystem::path(table_->path()).stem().string();
  HyperLabel(db::HyperLabel(rt::upperAscii(base), base));
  // A successful open clears the last failure and stands on the first record.
  LastError(rt::Error());
  GoTop();
  return true;
}

bool DbServer::Used() const {
  return table_ != nullptr;
}
bool DbServer::Shared() const {
  return table_ && table_->shared();
}
bool DbServer::ReadOnly() const {
  return table_ && table_->readOnly();
}
// A closed server returns a static empty string, so the reference stays valid.
const std::string& DbServer::FileName() const {
  static const std::string none;
  return table_ ? table_->path() : none;
}
std::string DbServer::Driver() const {
  return driver_;
}

void DbServer::DBCreate(std::string_view fileName, const std::vector<FieldInfo>& fields) {
  DbfTable::create(detail::hostFile(fileName, ".dbf"), fields);
}

// Each entry is {name, type, length[, decimals]}; {"AMT", "N", 10, 2} gives a number 10 wide with
// 2 decimals. An entry with fewer than three elements raises EG_ARG, an empty type becomes a
// blank, and missing or non-numeric decimals become 0.
void DbServer::DBCreate(std::string_view fileName, const rt::Array& structure) {
  std::vector<FieldInfo> fields;
  for (const rt::Value& entry : structure) {
    if (!entry.isArray() || entry.array()->size() < 3)
      rt::raise(rt::EG_ARG, "DBFNTX", "DBCreate", "Bad structure entry");
    const rt::Array& e = *entry.array();
    FieldInfo f;
    f.name = e[0].string();
    f.type = e[1].string().empty() ? ' ' : e[1].string()[0];
    f.length = e[2].integer();
    f.decimals = e.size() > 3 && e[3].isNumeric() ? e[3].integer() : 0;
    fields.push_back(f);
  }
  DBCreate(fileName, fields);
}

// This reads the table's header, not the descriptors, so a descriptor replaced by SetDataField
// does not change the answer. It is empty when the server is closed.
rt::ArrayRef DbServer::DBStruct() const {
  rt::ArrayRef result = rt::makeArray();
  if (!table_) return result;
  for (const DbfField& f : table_->fields())
    result->push_back(rt::makeArray({rt::Value(f.info.name), rt::Value(std::string(1, f.info.type)),
                                     rt::Value(f.info.length), rt::Value(f.info.decimals)}));
  return result;
}

// A closed server answers false. Whether a batch was open is read before AbortBatch ends it, and
// that decides the answer.
bool DbServer::Close() {
  if (!table_) return false;
  const bool dropped = InBatch();
  {
    // Should the block below not finish, this drops the indexes, the table and the pager, so the
    // server still ends up closed.
    const rt::OnFailure closeAnyway([&] {
      indexes_.clear();
      table_.reset();
      pager_.reset();
    });
    if (dropped) {  // a batch never committed is dropped, with the record buffer
      AbortBatch();
      fail(detail::serverError(rt::EG_WRITE, "A batch still open at the close was dropped",
                               table_->path()),
           "DbServer:Close");
    } else {
      flushRecord();
    }
  }
  // Clients hear of the close while the table is still open.
  Notify(NOTIFYCLOSE);
  indexes_.clear();
  table_.reset();
  pager_.reset();
  order_ = 0;
  recNo_ = 0;
  eof_ = bof_ = true;
  skippedBack_ = false;
  found_ = dirty_ = appended_ = loaded_ = synced_ = false;
  autoLock_ = 0;
  // Here false means that an open batch was dropped.
  return !dropped;
}

// Header values are empty or 0 on a closed server.
rt::Date DbServer::LastUpdate() const {
  return table_ ? table_->lastUpdate() : rt::Date();
}
int DbServer::HeaderSize() const {
  return table_ ? table_->headerSize() : 0;
}
int DbServer::RecSize() const {
  return table_ ? table_->recordSize() : 0;
}

}  // namespace db
