#pragma once
// The PD exemption table: EXMPT's columns ("Exmptpd.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kExmptpdSchema;

class EXMPTPD final : public Table<kExmptpdSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
