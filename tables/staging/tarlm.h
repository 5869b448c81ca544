/*
 * Declares the staging roll's schema and class from one column list. The macro below is expanded
 * into the column array in tarlm.cpp and into TARLM's typed properties here, so a column added to
 * it gets both.
 */
#pragma once
// The staging copy of the parcel roll ("Tarlm.dbf", no index file), opened exclusively unless
// told otherwise, with typed column properties (table.BILL_NO()) and GetFieldInfo<column>().

#include "tables/core/schema.h"
#include "tables/core/typed_columns.h"

// Each entry gives name, type, width and decimals. Names, types and widths follow Dave.DBF up to
// TOTAL, except that A0165 is five characters here and six there, and GISPID is absent.
#define TAXSYNC_TARLM_COLUMNS(X) \
  X(SWIS, 'C', 6, 0)             \
  X(SBLKEY, 'C', 20, 0)          \
  X(SBLPRT, 'C', 25, 0)          \
  X(OWN1, 'C', 30, 0)            \
  X(OWN2, 'C', 30, 0)            \
  X(ADDR1, 'C', 30, 0)           \
  X(ADDR2, 'C', 30, 0)           \
  X(ADDR3, 'C', 30, 0)           \
  X(ADDR4, 'C', 30, 0)           \
  X(ACRES, 'N', 8, 2)            \
  X(FRONT, 'N', 8, 2)            \
  X(DEPTH, 'N', 8, 2)            \
  X(ST_SIDE, 'C', 1, 0)          \
  X(SCH_DIST, 'N', 6, 0)         \
  X(BANK_CODE, 'C', 7, 0)        \
  X(BILL_NO, 'N', 6, 0)          \
  X(ADDR_NO, 'C', 10, 0)         \
  X(ADDR_NAME, 'C', 25, 0)       \
  X(BANKRUPT, 'C', 1, 0)         \
  X(BKRPTDTE, 'D', 8, 0)         \
  X(MORTNO, 'C', 15, 0)          \
  X(SPLT_CDE, 'C', 1, 0)         \
  X(PARTY_3RD, 'C', 3, 0)        \
  X(MEMOCDE, 'C', 1, 0)          \
  X(FILEKEY, 'C', 26, 0)         \
  X(A0165, 'C', 5, 0)            \
  X(A0170, 'C', 4, 0)            \
  X(BACKTAX, 'C', 1, 0)          \
  X(TOTAL, 'N', 12, 0)

namespace tables {

extern const TableSchema kTarlmSchema;

class TARLM final : public Table<kTarlmSchema> {
 public:
  using Table::Table;
  TAXSYNC_TARLM_COLUMNS(TAXSYNC_TYPED_PROPERTY)
};

}  // namespace tables
