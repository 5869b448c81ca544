#pragma once
// Helpers the parts of the table server share: file names, failures and the record the
// expression compiler reads.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/expr.h"
#include "platform/rt/paths.h"

namespace db {
namespace detail {

// The host path of a table or index name, with the default extension when it has none.
inline std::filesystem::path hostFile(std::string_view name, const char* extension) {
  std::string text(name);
  size_t base = text.find_last_of("\\/:");
  base = base == std::string::npos ? 0 : base + 1;
  if (text.find('.', base) == std::string::npos) text += extension;
  return rt::hostPath(text);
}

// The error of a failure found here rather than raised below.
inline rt::Error serverError(int genCode, std::string description, std::string fileName = {}) {
  return rt::makeError(genCode, "DBFNTX", {}, std::move(description), std::move(fileName));
}

// A failure raised below, naming the file the server was asked for when it names none.
inline rt::Error namingFile(rt::Error error, std::string_view fileName) {
  if (error.fileName.empty()) error.fileName = std::string(fileName);
  return error;
}

}  // namespace detail

// The current record as the expression compiler reads it.
class DbServer::Record : public rt::RecordContext {
 public:
  Record(const DbfTable& table, const std::string& bytes, uint32_t record)
      : table_(table), bytes_(bytes), record_(record) {}
  rt::Value fieldValue(int index) const override { return table_.getField(bytes_, index); }
  bool appendFieldText(int index, std::string& out) const override {
    return table_.appendText(bytes_, index, out);
  }
  int fieldWidth(int index) const override { return table_.fields()[index].info.length; }
  int32_t recordNumber() const override { return static_cast<int32_t>(record_); }
  bool deleted() const override { return !bytes_.empty() && bytes_[0] == '*'; }

 private:
  const DbfTable& table_;
  const std::string& bytes_;
  uint32_t record_;
};

}  // namespace db
