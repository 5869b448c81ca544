#pragma once
// The automatic-payment table: "200100020.dbf" or the file name given, with one index file
// named after the table's file ("200100020.dbf.NTX"), and typed column properties
// (table.BILLNO()) with GetFieldInfo<column>(). Its column classes are "_AUTOPAY_" + column;
// a second set, "AUTOPAY_" + column, describes the same columns and is used by no table.

#include "tables/core/schema.h"
#include "tables/core/typed_columns.h"

#define TAXSYNC_AUTOPAY_COLUMNS(X) \
  X(BTH, 'C', 5, 0)                \
  X(SBL, 'C', 26, 0)               \
  X(SCH_DIST, 'C', 6, 0)           \
  X(BILL_AMT, 'N', 12, 2)          \
  X(AGENCY, 'C', 9, 0)             \
  X(AGENCY1, 'C', 20, 0)           \
  X(TOTAL_TAX, 'C', 10, 0)         \
  X(INTEREST, 'N', 10, 2)          \
  X(PENALTY, 'N', 10, 2)           \
  X(SERVICE, 'N', 10, 2)           \
  X(FEES, 'N', 10, 2)              \
  X(FEE_CDE, 'N', 1, 0)            \
  X(CLTRFEE, 'N', 10, 2)           \
  X(BANK_CODE, 'C', 7, 0)          \
  X(BANK_NAME, 'C', 20, 0)         \
  X(SBLPRT, 'C', 25, 0)            \
  X(FILEKEY, 'C', 32, 0)           \
  X(INTEREST5, 'N', 10, 2)         \
  X(TITLESRCH, 'N', 10, 2)         \
  X(REDEMPT, 'N', 8, 2)            \
  X(BILLNO, 'N', 6, 0)

namespace tables {

extern const TableSchema kAutopaySchema;

class AUTOPAY final : public Table<kAutopaySchema> {
 public:
  using Table::Table;
  TAXSYNC_AUTOPAY_COLUMNS(TAXSYNC_TYPED_PROPERTY)
};

}  // namespace tables
