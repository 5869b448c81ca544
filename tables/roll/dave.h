#pragma once
// The parcel roll: one row per parcel ("Dave.DBF", five index files).

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kDaveSchema;

class DAVE final : public Table<kDaveSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
