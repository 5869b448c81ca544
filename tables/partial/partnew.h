/*
 * Defines PARTNEW's columns once, as X-macro lists split into three pieces so that PARTPD2 can
 * join them in another order. TAXSYNC_PARTNEW_COLUMNS joins the payment columns, then FILEKEY,
 * then the later columns. The schema expands this list into column definitions and the class
 * expands it into typed properties, so the two always agree.
 */
#pragma once
// The single-partial-payment table: one payment per row ("PARTNEW.DBF"), with typed column
// properties (live.FILEKEY()) and GetFieldInfo<column>() methods.

#include "tables/core/schema.h"
#include "tables/core/typed_columns.h"

// The payment columns, FILEKEY, then the rest (PARTPD2 has the same with FILEKEY first).
#define TAXSYNC_PARTNEW_PAYMENT_COLUMNS(X) \
  X(TELLER, 'C', 3, 0)                     \
  X(BILLAMT, 'N', 12, 2)                   \
  X(TOTALTAX, 'N', 12, 2)                  \
  X(CHECKNO, 'C', 20, 0)                   \
  X(CHECKAMT, 'N', 12, 2)                  \
  X(CASHAMT, 'N', 12, 2)                   \
  X(BANKNAME, 'C', 40, 0)                  \
  X(INTEREST, 'N', 12, 2)                  \
  X(PENALTY, 'N', 12, 2)                   \
  X(DATEPAID, 'D', 8, 0)                   \
  X(TIMEPAID, 'C', 8, 0)                   \
  X(SERVICE, 'N', 6, 2)                    \
  X(PROTEST, 'C', 1, 0)                    \
  X(FEE, 'N', 10, 2)                       \
  X(FEECDE, 'N', 1, 0)                     \
  X(INT5, 'N', 12, 2)
#define TAXSYNC_PARTNEW_FILEKEY_COLUMN(X) X(FILEKEY, 'C', 32, 0)
#define TAXSYNC_PARTNEW_LATER_COLUMNS(X) \
  X(OLDKEY, 'C', 32, 0)                  \
  X(DATEPOST, 'D', 8, 0)                 \
  X(TRN, 'C', 1, 0)                      \
  X(CCARDAMT, 'N', 12, 2)                \
  X(CCARDNO, 'C', 20, 0)                 \
  X(REDEMPT, 'N', 12, 2)                 \
  X(TITLESRCH, 'N', 12, 2)
// An edit here changes PARTNEW's schema, its accessors and PARTPD2's. The type letter and sizes
// pick each property's type: FEECDE, N 1,0, is int32_t, and BILLAMT, N 12,2, is double.
#define TAXSYNC_PARTNEW_COLUMNS(X)   \
  TAXSYNC_PARTNEW_PAYMENT_COLUMNS(X) \
  TAXSYNC_PARTNEW_FILEKEY_COLUMN(X)  \
  TAXSYNC_PARTNEW_LATER_COLUMNS(X)

namespace tables {

extern const TableSchema kPartnewSchema;

class PARTNEW final : public Table<kPartnewSchema> {
 public:
  using Table::Table;
  // Expands to a read, a write and a field-info method for each of the 24 columns.
  TAXSYNC_PARTNEW_COLUMNS(TAXSYNC_TYPED_PROPERTY)
};

}  // namespace tables
