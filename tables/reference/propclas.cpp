/*
 * Describes the property class table for PROPCLAS: three columns and one index.
 */
#include "tables/reference/propclas.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"ACODE", 'N', 3, 0},
    {"DESC", 'C', 12, 0},
    {"CLASTYPE", 'C', 1, 0},
};

// ACODE is numeric, and adding 0 keeps the key numeric, so class 2 sorts before class 10.
constexpr IndexDef kIndexes[] = {
    {"Classcde.ntx", "CLASSCDE", "Acode+0"},
};

}  // namespace

constinit const TableSchema kPropclasSchema{
    .className = "PROPCLAS",
    .fileName = "Propclas.dbf",
    .caption = "Propclas",
    .open = OpenVariant::FileNameOnly,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
