/*
 * Lists TOTALPD's columns once for both its schema and its typed properties. The names and order
 * match TOTAL's list, but PENALTY, INTEREST, FEES, TITLESRCH, REDEMPT and ADJST are narrower.
 */
#pragma once
// The PD summary table: TOTAL's columns with six narrower amounts ("Totalpd.dbf"), with typed
// column properties and GetFieldInfo<column>() methods.

#include "tables/core/schema.h"
#include "tables/core/typed_columns.h"

// Each narrowed amount keeps two decimals, so it stays a double property; PARCELS, N 8,0, is
// int32_t.
#define TAXSYNC_TOTALPD_COLUMNS(X) \
  X(TKEY, 'C', 6, 0)               \
  X(PARCELS, 'N', 8, 0)            \
  X(BILLAMT, 'N', 12, 2)           \
  X(PENALTY, 'N', 10, 2)           \
  X(INTEREST, 'N', 8, 2)           \
  X(INTEREST5, 'N', 12, 2)         \
  X(FEES, 'N', 7, 2)               \
  X(CREDIT, 'N', 12, 2)            \
  X(CNTY_UTL, 'N', 12, 2)          \
  X(CNTY_SCH, 'N', 12, 2)          \
  X(CNTY_VLG, 'N', 12, 2)          \
  X(CNTY_MIS, 'N', 12, 2)          \
  X(TOWN_FEE, 'N', 12, 2)          \
  X(TOWN_MIS, 'N', 12, 2)          \
  X(TOTALTAX, 'N', 12, 2)          \
  X(ASOFDATE, 'D', 8, 0)           \
  X(TITLESRCH, 'N', 10, 2)         \
  X(REDEMPT, 'N', 8, 2)            \
  X(ADJST, 'N', 7, 2)              \
  X(CLTRFEE, 'N', 12, 2)

namespace tables {

extern const TableSchema kTotalpdSchema;

class TOTALPD final : public Table<kTotalpdSchema> {
 public:
  using Table::Table;
  // Expands to a read, a write and a field-info method for each of the 20 columns.
  TAXSYNC_TOTALPD_COLUMNS(TAXSYNC_TYPED_PROPERTY)
};

}  // namespace tables
