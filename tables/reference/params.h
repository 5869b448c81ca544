#pragma once
// The tax parameter table: per description code four tax names and six penalty texts
// ("Params.dbf", "Params.ntx").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kParamsSchema;

class PARAMS final : public Table<kParamsSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
