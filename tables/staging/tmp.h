#pragma once
// The one-column scratch table ("TMP.DBF" in the data folder's "Tmp\"), with a typed column
// property FLD() and GetFieldInfoFLD().

#include "tables/core/schema.h"
#include "tables/core/typed_columns.h"

#define TAXSYNC_TMP_COLUMNS(X) X(FLD, 'C', 40, 0)

namespace tables {

extern const TableSchema kTmpSchema;

class TMP final : public Table<kTmpSchema> {
 public:
  using Table::Table;
  TAXSYNC_TMP_COLUMNS(TAXSYNC_TYPED_PROPERTY)
};

}  // namespace tables
