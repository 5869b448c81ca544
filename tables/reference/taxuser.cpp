/*
 * Describes the user table for TAXUSER: fifteen columns and one index keyed on the first of them.
 */
#include "tables/reference/taxuser.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"FLD1", 'C', 8, 0},  {"FLD2", 'C', 8, 0},  {"FLD3", 'C', 8, 0},  {"FLD4", 'C', 8, 0},
    {"FLD5", 'C', 8, 0},  {"FLD6", 'C', 8, 0},  {"FLD7", 'C', 8, 0},  {"FLD8", 'C', 8, 0},
    {"FLD9", 'C', 8, 0},  {"FLD10", 'C', 8, 0}, {"FLD11", 'C', 8, 0}, {"FLD12", 'C', 8, 0},
    {"FLD13", 'C', 8, 0}, {"FLD14", 'C', 8, 0}, {"FLD15", 'C', 8, 0},
};

// The index sets its own folder to WorkDir, while the table is placed by its preInit of
// ProgramFolder. The two placements are set separately, so changing one does not move the other.
constexpr IndexDef kIndexes[] = {
    {"taxuser.ntx", "TAXUSER", "FLD1", IndexFolder::WorkDir},
};

}  // namespace

constinit const TableSchema kTaxuserSchema{
    .className = "TAXUSER",
    .fileName = "taxuser.dbf",
    .caption = "TaxUser",
    .open = OpenVariant::Plain,
    .preInit = PreInitVariant::ProgramFolder,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
