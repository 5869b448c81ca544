#pragma once
// The staging copy of the roll-year table ("Tarlmyr.dbf", no index file), opened exclusively
// unless told otherwise.

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kTarlmyrSchema;

class TARLMYR final : public Table<kTarlmyrSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
