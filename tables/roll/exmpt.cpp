/*
 * Describes the exemption table for EXMPT: four columns and one index.
 */
#include "tables/roll/exmpt.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"FILEKEY", 'C', 32, 0},
    {"EXMCODE", 'N', 5, 0},
    {"EXMAMT", 'N', 12, 0},
    {"OLDKEY", 'C', 32, 0},
};

// STR(EXMCODE,5,0) pads the code to five characters, so code 12 adds "   12" after the
// 32-character FILEKEY, giving a 37-character key.
constexpr IndexDef kIndexes[] = {
    {"Exmkey.ntx", "EXMKEY", "filekey+str(exmcode,5,0)"},
};

}  // namespace

constinit const TableSchema kExmptSchema{
    .className = "EXMPT",
    .fileName = "Exmpt.dbf",
    .caption = "Exmpt",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
