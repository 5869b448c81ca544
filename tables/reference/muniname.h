#pragma once
// The municipality table, by municipality code ("Muniname.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kMuninameSchema;

class MUNINAME final : public Table<kMuninameSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
