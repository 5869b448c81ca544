#pragma once
// The key-translation table: a 26-character key to a 32-character one ("Keytran.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kKeytranSchema;

class KEYTRAN final : public Table<kKeytranSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
