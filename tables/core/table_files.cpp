/*
 * Creates empty DBF files from schemas and, on request, their index files.
 * CreateExchangeTableFiles runs CreateTableFiles over the six exchange schemas in their listed
 * order, each with its own file name.
 */
#include "tables/core/table_files.h"

#include <vector>

#include "platform/db/db_server.h"
#include "platform/rt/error.h"
#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"

namespace tables {

std::span<const TableSchema* const> ExchangeTableSchemas() {
  static constexpr const TableSchema* kExchange[] = {
      &kDaveSchema, &kArlmyrSchema, &kExmptSchema, &kTaxesSchema, &kPartialSchema, &kPartnewSchema,
  };
  return kExchange;
}

void CreateTableFiles(const TableSchema& schema, std::string_view folder, bool withIndexes,
                      std::string_view fileName) {
  // A derived schema takes its columns and indexes from its base, but its file name from its own
  // schema.
  const TableSchema& table = schema.base ? *schema.base : schema;
  std::vector<db::FieldInfo> fields;
  for (const ColumnDef& column : table.columns)
    fields.push_back({std::string(column.name), column.type, column.length, column.decimals});
  // An empty fileName argument means the schema's file name.
  const std::string name(fileName.empty() ? schema.fileName : fileName);
  // The folder is joined as given, so it must end in a separator.
  const std::string path = std::string(folder) + name;
  db::DbServer::DBCreate(path, fields);
  // When no indexes are wanted, or none are listed, the file is only created and never opened.
  if (!withIndexes || table.indexes.empty()) return;

  // The new file is opened to build its orders; a status left by the open raises EG_OPEN with the
  // path.
  db::DbServer server(path, false);
  if (!server.Status().empty())
    rt::raise(rt::EG_OPEN, "DBFNTX", "CreateTableFiles", server.Status().Caption(), path);
  for (const IndexDef& index : table.indexes) {
    // A table-named index takes the file name actually used plus ".NTX", so a copy under another
    // name gets its own index file.
    const std::string file = index.namedAfterTable ? name + ".NTX" : std::string(index.file);
    // Every index file is created in the given folder, and the definition's folder setting plays
    // no part here. A failed order raises EG_CREATE.
    if (!server.CreateOrder(std::string(folder) + file, index.key))
      rt::raise(rt::EG_CREATE, "DBFNTX", "CreateTableFiles", server.Status().Caption(),
                std::string(folder) + file);
  }
  server.Close();
}

void CreateExchangeTableFiles(std::string_view folder, bool withIndexes) {
  for (const TableSchema* schema : ExchangeTableSchemas())
    CreateTableFiles(*schema, folder, withIndexes);
}

}  // namespace tables
