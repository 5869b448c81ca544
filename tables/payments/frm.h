#pragma once
// Fifteen amounts and a date per row, no index file ("Frm.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kFrmSchema;

class FRM final : public Table<kFrmSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
