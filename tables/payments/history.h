#pragma once
// The payment history table: PAYMENT's columns, no index file ("HISTORY.DBF").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kHistorySchema;

class HISTORY final : public Table<kHistorySchema> {
 public:
  using Table::Table;
};

}  // namespace tables
