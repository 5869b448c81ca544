/*
 * Builds TOTAL's schema from the same column list as its typed properties. The descending record
 * number in the key puts the latest row of a key first, and CLTRFEE gets a help name.
 */
#include "tables/payments/total.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {TAXSYNC_TOTAL_COLUMNS(TAXSYNC_COLUMN_DEF)};

constexpr ColumnException kExceptions[] = {
    {.column = "CLTRFEE", .helpName = "CltrFee"},
};

constexpr IndexDef kIndexes[] = {
    {"Totkey.ntx", "TOTKEY", "tkey+descend(str(recno(),6))"},
};

}  // namespace

constinit const TableSchema kTotalSchema{
    .className = "TOTAL",
    .fileName = "Total.dbf",
    .caption = "Total",
    .typed = true,
    .columns = kColumns,
    .exceptions = kExceptions,
    .indexes = kIndexes,
};

}  // namespace tables
