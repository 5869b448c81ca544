/*
 * Builds PARTNEW's schema from the same column list that the class's typed properties expand, so a
 * column changed in the header changes both.
 */
#include "tables/partial/partnew.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {TAXSYNC_PARTNEW_COLUMNS(TAXSYNC_COLUMN_DEF)};

// Exceptions name columns by their bare names. OLDKEY, DATEPOST and TRN get help names, and
// TITLESRCH gets a label symbol instead.
constexpr ColumnException kExceptions[] = {
    {.column = "OLDKEY", .helpName = "OldKey"},
    {.column = "DATEPOST", .helpName = "DatePost"},
    {.column = "TRN", .helpName = "Trn"},
    {.column = "TITLESRCH", .labelSymbol = "TITLE"},
};

constexpr IndexDef kIndexes[] = {
    {"PARTNEW.NTX", "PARTNEW", "FILEKEY"},
};

}  // namespace

constinit const TableSchema kPartnewSchema{
    .className = "PARTNEW",
    .fileName = "PARTNEW.DBF",
    .caption = "PARTNEW",
    .description = "PARTNEW",
    .typed = true,
    .columns = kColumns,
    .exceptions = kExceptions,
    .indexes = kIndexes,
};

}  // namespace tables
