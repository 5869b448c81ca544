#pragma once
// The PD single-partial-payment table: PARTNEW's columns with FILEKEY first ("PARTPD2.DBF"),
// with typed column properties and GetFieldInfo<column>() methods.

#include "tables/core/schema.h"
#include "tables/core/typed_columns.h"
#include "tables/partial/partnew.h"

#define TAXSYNC_PARTPD2_COLUMNS(X)   \
  TAXSYNC_PARTNEW_FILEKEY_COLUMN(X)  \
  TAXSYNC_PARTNEW_PAYMENT_COLUMNS(X) \
  TAXSYNC_PARTNEW_LATER_COLUMNS(X)

namespace tables {

extern const TableSchema kPartpd2Schema;

class PARTPD2 final : public Table<kPartpd2Schema> {
 public:
  using Table::Table;
  TAXSYNC_PARTPD2_COLUMNS(TAXSYNC_TYPED_PROPERTY)
};

}  // namespace tables
