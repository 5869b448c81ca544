/*
 * Describes the staging levy table for TTAXES: eleven columns and no index list.
 */
#include "tables/staging/ttaxes.h"

namespace tables {
namespace {

// Widths count the decimal point, so RATE at N(11,6) holds up to 9999.999999 and PCTCHNG at N(6,1)
// up to 9999.9. FILEKEY is 32 characters, as in Texmpt.
constexpr ColumnDef kColumns[] = {
    {"FILEKEY", 'C', 32, 0}, {"TAXAMT", 'N', 10, 2},  {"DESC", 'C', 20, 0},
    {"SPECODE", 'C', 5, 0},  {"OLDKEY", 'C', 32, 0},  {"UNIT", 'N', 14, 2},
    {"RATE", 'N', 11, 6},    {"EXT_TYPE", 'C', 2, 0}, {"DLQFLG", 'C', 1, 0},
    {"TOTLEVY", 'N', 15, 0}, {"PCTCHNG", 'N', 6, 1},
};

}  // namespace

constinit const TableSchema kTtaxesSchema{
    .className = "TTAXES",
    .fileName = "Ttaxes.dbf",
    .caption = "Ttaxes",
    .sharedMode = false,
    .order = 0,
    .open = OpenVariant::Plain,
    .columns = kColumns,
};

}  // namespace tables
