/*
 * Describes the automatic-payment table for AUTOPAY from the column list its header declares.
 */
#include "tables/staging/autopay.h"

namespace tables {
namespace {

// The header's list is expanded both here and in the class, which keeps the columns and the typed
// properties in step.
constexpr ColumnDef kColumns[] = {TAXSYNC_AUTOPAY_COLUMNS(TAXSYNC_COLUMN_DEF)};

constexpr IndexDef kIndexes[] = {
    {.key = "Bth", .namedAfterTable = true},
};

}  // namespace

constinit const TableSchema kAutopaySchema{
    .className = "AUTOPAY",
    .fileName = "200100020.dbf",
    .caption = "AutoPay",
    .preInit = PreInitVariant::GivenName,
    .typed = true,
    .columns = kColumns,
    .indexes = kIndexes,
    .classPrefix = "_AUTOPAY_",
    .extraClassPrefix = "AUTOPAY_",
};

}  // namespace tables
