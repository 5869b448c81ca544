#pragma once
// The roll-year table: one bill of one parcel per tax year and description code ("arlmyr.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kArlmyrSchema;

class ARLMYR final : public Table<kArlmyrSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
