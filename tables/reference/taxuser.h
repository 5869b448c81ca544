#pragma once
// The user table: fifteen 8-character columns, kept with "taxuser.ntx" in the program folder
// (not the data folder) and always opened with the driver "DBFNTX".

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kTaxuserSchema;

class TAXUSER final : public Table<kTaxuserSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
