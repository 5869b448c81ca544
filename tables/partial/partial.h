#pragma once
// The partial-payment table: up to three payments of a bill per row ("Partial.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kPartialSchema;

class PARTIAL final : public Table<kPartialSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
