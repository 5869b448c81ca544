/*
 * Builds TOTALPD's schema from the list its typed properties also expand. Like TOTAL, it has a
 * CLTRFEE help name and an index that puts the latest row of a key first.
 */
#include "tables/payments/totalpd.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {TAXSYNC_TOTALPD_COLUMNS(TAXSYNC_COLUMN_DEF)};

constexpr ColumnException kExceptions[] = {
    {.column = "CLTRFEE", .helpName = "CltrFee"},
};

constexpr IndexDef kIndexes[] = {
    {"Totkeypd.ntx", "TOTKEYPD", "tkey+descend(str(recNo(),6))"},
};

}  // namespace

constinit const TableSchema kTotalpdSchema{
    .className = "TOTALPD",
    .fileName = "Totalpd.dbf",
    .caption = "Totalpd",
    .typed = true,
    .columns = kColumns,
    .exceptions = kExceptions,
    .indexes = kIndexes,
};

}  // namespace tables
