#include "tables/payments/history.h"

#include "tables/payments/payment.h"

namespace tables {

const TableSchema kHistorySchema{
    .className = "HISTORY",
    .fileName = "HISTORY.DBF",
    .caption = "History",
    .order = 0,
    .columns = kPaymentSchema.columns,
};

}  // namespace tables
