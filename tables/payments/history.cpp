#include "tables/payments/history.h"

#include "tables/payments/payment.h"

namespace tables {

// PAYMENT's columns, taken from its schema at start-up, with classes of its own.
const TableSchema kHistorySchema{
    .className = "HISTORY",
    .fileName = "HISTORY.DBF",
    .caption = "History",
    .order = 0,
    .columns = kPaymentSchema.columns,
};

}  // namespace tables
