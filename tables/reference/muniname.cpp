/*
 * Describes the municipality table for MUNINAME: 26 columns keyed by the six-character SWIS code,
 * and one index on that code, bundled into the schema the class is built on.
 */
#include "tables/reference/muniname.h"

namespace tables {
namespace {

// Numeric widths count the decimal point, so LEQUIL and FEQUIL at N(6,2) hold up to 999.99, and
// VLEVEL at N(6,4) holds up to 9.9999. TAXYR is two characters here but four in Tarlmyr.
constexpr ColumnDef kColumns[] = {
    {"SWIS", 'C', 6, 0},       {"SWISTYPE", 'C', 1, 0},  {"DESC", 'C', 20, 0},
    {"ASSC_DESC", 'C', 20, 0}, {"HOMESTEAD", 'C', 1, 0}, {"VETLIMIT", 'C', 1, 0},
    {"NONVLG", 'C', 1, 0},     {"SPLITVLG", 'C', 4, 0},  {"LEQUIL", 'N', 6, 2},
    {"FEQUIL", 'N', 6, 2},     {"LASTROLL", 'D', 8, 0},  {"TAXYR", 'C', 2, 0},
    {"KEYDEF", 'C', 17, 0},    {"CYCLEFLAG", 'C', 1, 0}, {"NEXTYR", 'C', 1, 0},
    {"INCOME50", 'N', 5, 0},   {"INCOME45", 'N', 5, 0},  {"INCOME40", 'N', 5, 0},
    {"INCOME35", 'N', 5, 0},   {"INCOME30", 'N', 5, 0},  {"INCOME25", 'N', 5, 0},
    {"INCOME20", 'N', 5, 0},   {"INCOME15", 'N', 5, 0},  {"INCOME10", 'N', 5, 0},
    {"INCOME05", 'N', 5, 0},   {"VLEVEL", 'N', 6, 4},
};

constexpr IndexDef kIndexes[] = {
    {"Munisws.ntx", "MUNISWS", "swis"},
};

}  // namespace

constinit const TableSchema kMuninameSchema{
    .className = "MUNINAME",
    .fileName = "Muniname.dbf",
    .caption = "Muniname",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
