#pragma once
// The PD roll-year table: ARLMYR's columns, the years of one parcel newest first ("ARLMPD.DBF").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kArlmpdSchema;

class ARLMPD final : public Table<kArlmpdSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
