#pragma once
// The location-name correction table: pairs of an old and a new name ("LocNameFix.dbf",
// "LocNameFix.ntx").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kLocnamefixSchema;

class LOCNAMEFIX final : public Table<kLocnamefixSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
