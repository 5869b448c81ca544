#pragma once
// The staging levy table ("Ttaxes.dbf", no index file), opened exclusively unless told
// otherwise.

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kTtaxesSchema;

class TTAXES final : public Table<kTtaxesSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
