/*
 * Declares EXMLIB's schema: exemption codes for each municipality, opened plainly and indexed by
 * code plus SWIS.
 */
#include "tables/reference/exmlib.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"ACODE", 'N', 5, 0},   {"DESC", 'C', 10, 0},   {"SWIS", 'C', 6, 0},   {"EXMTYPE", 'C', 1, 0},
    {"EXMAMT", 'C', 1, 0},  {"EXMCK", 'C', 1, 0},   {"EXM490", 'C', 1, 0}, {"EXMADVEL", 'C', 1, 0},
    {"FIXDLR", 'N', 6, 0},  {"FIXPC", 'N', 6, 4},   {"EXM305", 'C', 1, 0}, {"TERMYR", 'C', 1, 0},
    {"EXMSPCL", 'C', 1, 0}, {"VODESC", 'C', 20, 0},
};

// str(Acode,5,0) pads the code to five characters ahead of the six-character swis, so code 12 with
// swis 123456 keys as "   12123456".
constexpr IndexDef kIndexes[] = {
    {"Exmcde.ntx", "Exmcde", "str(Acode,5,0)+swis"},
};

}  // namespace

constinit const TableSchema kExmlibSchema{
    .className = "EXMLIB",
    .fileName = "Exmlib.dbf",
    .caption = "Exmlib",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
