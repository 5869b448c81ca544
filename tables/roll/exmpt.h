#pragma once
// The exemption table ("Exmpt.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kExmptSchema;

class EXMPT final : public Table<kExmptSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
