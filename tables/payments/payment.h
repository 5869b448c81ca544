#pragma once
// The payment table ("Payment.dbf"), and REDOPAY, the saved copy of it in the data folder's
// "SavePayment\" subfolder: same columns, label and index files, under any file name.

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kPaymentSchema;
extern const TableSchema kRedopaySchema;

class PAYMENT final : public Table<kPaymentSchema> {
 public:
  using Table::Table;
};

// The file argument names the table only: the folder is always the subfolder.
class REDOPAY final : public Table<kRedopaySchema> {
 public:
  using Table::Table;
};

}  // namespace tables
