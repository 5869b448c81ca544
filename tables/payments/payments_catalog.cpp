#include "tables/payments/payments_catalog.h"

#include "tables/payments/frm.h"
#include "tables/payments/history.h"
#include "tables/payments/keytran.h"
#include "tables/payments/memopad.h"
#include "tables/payments/payment.h"
#include "tables/payments/total.h"
#include "tables/payments/totalpd.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> PaymentsSchemas() {
  static constexpr const TableSchema* kPayments[] = {
      &kPaymentSchema, &kRedopaySchema, &kHistorySchema, &kTotalSchema,
      &kTotalpdSchema, &kKeytranSchema, &kFrmSchema,     &kMemopadSchema,
  };
  return kPayments;
}

}  // namespace tables
