/*
 * Builds PARTPD2's schema from PARTNEW's three column lists, joined with FILEKEY first, and
 * indexes it on FILEKEY.
 */
#include "tables/pd/partpd2.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {TAXSYNC_PARTPD2_COLUMNS(TAXSYNC_COLUMN_DEF)};

// Unlike PARTNEW's exceptions, these give help names to REDEMPT and TITLESRCH only.
constexpr ColumnException kExceptions[] = {
    {.column = "REDEMPT", .helpName = "Redempt"},
    {.column = "TITLESRCH", .helpName = "TitleSrch"},
};

constexpr IndexDef kIndexes[] = {
    {"PARTPD2.NTX", "PARTPD2", "FILEKEY"},
};

}  // namespace

constinit const TableSchema kPartpd2Schema{
    .className = "PARTPD2",
    .fileName = "PARTPD2.DBF",
    .caption = "PARTPD2",
    .description = "PARTPD2",
    .typed = true,
    .columns = kColumns,
    .exceptions = kExceptions,
    .indexes = kIndexes,
};

}  // namespace tables
