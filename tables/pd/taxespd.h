#pragma once
// The PD levy table: TAXES's columns ("Taxespd.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kTaxespdSchema;

class TAXESPD final : public Table<kTaxespdSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
