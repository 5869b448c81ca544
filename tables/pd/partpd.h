#pragma once
// The PD partial-payment table: PARTIAL's columns ("Partpd.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kPartpdSchema;

class PARTPD final : public Table<kPartpdSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
