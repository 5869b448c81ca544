#pragma once
// The levy table ("Taxes.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kTaxesSchema;

class TAXES final : public Table<kTaxesSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
