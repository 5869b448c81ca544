#pragma once
// The exemption-code library, by code and municipality ("Exmlib.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kExmlibSchema;

class EXMLIB final : public Table<kExmlibSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
