/*
 * Describes the staging exemption table for TEXMPT: Exmpt's four columns with the same widths, but
 * with no index list and order 0.
 */
#include "tables/staging/texmpt.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"FILEKEY", 'C', 32, 0},
    {"EXMCODE", 'N', 5, 0},
    {"EXMAMT", 'N', 12, 0},
    {"OLDKEY", 'C', 32, 0},
};

}  // namespace

constinit const TableSchema kTexmptSchema{
    .className = "TEXMPT",
    .fileName = "Texmpt.dbf",
    .caption = "Texmpt",
    .order = 0,
    .open = OpenVariant::Plain,
    .columns = kColumns,
};

}  // namespace tables
