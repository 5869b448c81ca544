#pragma once
// The summary table: totals under a six-character key, the latest row of a key first
// ("Total.dbf"), with typed column properties and GetFieldInfo<column>() methods.

#include "tables/core/schema.h"
#include "tables/core/typed_columns.h"

#define TAXSYNC_TOTAL_COLUMNS(X) \
  X(TKEY, 'C', 6, 0)             \
  X(PARCELS, 'N', 8, 0)          \
  X(BILLAMT, 'N', 12, 2)         \
  X(PENALTY, 'N', 12, 2)         \
  X(INTEREST, 'N', 12, 2)        \
  X(INTEREST5, 'N', 12, 2)       \
  X(FEES, 'N', 12, 2)            \
  X(CREDIT, 'N', 12, 2)          \
  X(CNTY_UTL, 'N', 12, 2)        \
  X(CNTY_SCH, 'N', 12, 2)        \
  X(CNTY_VLG, 'N', 12, 2)        \
  X(CNTY_MIS, 'N', 12, 2)        \
  X(TOWN_FEE, 'N', 12, 2)        \
  X(TOWN_MIS, 'N', 12, 2)        \
  X(TOTALTAX, 'N', 12, 2)        \
  X(ASOFDATE, 'D', 8, 0)         \
  X(TITLESRCH, 'N', 12, 2)       \
  X(REDEMPT, 'N', 12, 2)         \
  X(ADJST, 'N', 12, 2)           \
  X(CLTRFEE, 'N', 12, 2)

namespace tables {

extern const TableSchema kTotalSchema;

class TOTAL final : public Table<kTotalSchema> {
 public:
  using Table::Table;
  TAXSYNC_TOTAL_COLUMNS(TAXSYNC_TYPED_PROPERTY)
};

}  // namespace tables
