/*
 * Creates a table's file from the columns of its schema, or of the base schema it derives from.
 * When indexes are asked for, it then opens the file and builds each declared index, raising a
 * runtime error that names the file if opening or an index fails. CreateExchangeTableFiles repeats
 * this for each exchange table's live schema.
 */
#include "tests/support/tables/table_files.h"

#include <string>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "tables/exchange.h"

namespace test {

void CreateTableFiles(const tables::TableSchema& schema, std::string_view folder, bool withIndexes,
                      std::string_view fileName) {
  // A derived schema takes its columns and indexes from its base, but its own fileName still names
  // the file.
  const tables::TableSchema& table = schema.base ? *schema.base : schema;
  std::vector<db::FieldInfo> fields;
  for (const tables::ColumnDef& column : table.columns)
    fields.push_back({std::string(column.name), column.type, column.length, column.decimals});
  const std::string name(fileName.empty() ? schema.fileName : fileName);
  // The folder is joined by plain concatenation, so it must end in a separator: "data/" and "A"
  // give "data/A".
  const std::string path = std::string(folder) + name;
  db::DbServer::DBCreate(path, fields);
  // Without indexes, or when none are declared, the file is never opened.
  if (!withIndexes || table.indexes.empty()) return;

  db::DbServer server(path, false);
  if (!server.Status().empty())
    rt::raise(rt::EG_OPEN, "DBFNTX", "CreateTableFiles", server.Status().Caption(), path);
  for (const tables::IndexDef& index : table.indexes) {
    // An index named after the table takes the file name plus ".NTX": name "A" gives "A.NTX".
    const std::string file = index.namedAfterTable ? name + ".NTX" : std::string(index.file);
    if (!server.CreateOrder(std::string(folder) + file, index.key))
      rt::raise(rt::EG_CREATE, "DBFNTX", "CreateTableFiles", server.Status().Caption(),
                std::string(folder) + file);
  }
  server.Close();
}

void CreateExchangeTableFiles(std::string_view folder, bool withIndexes) {
  for (const tables::ExchangeTable& table : tables::ExchangeTables())
    CreateTableFiles(table.live, folder, withIndexes);
}

}  // namespace test
