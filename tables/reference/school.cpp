/*
 * Describes the school district table for SCHOOL: fifteen columns and one index on the district
 * code.
 */
#include "tables/reference/school.h"

namespace tables {
namespace {

// ACODE and CONSOLD share the six-character width. The ten INCOME columns repeat Muniname's names
// and N(5,0) widths, and TAXCODE is three characters, as in Tarlmyr.
constexpr ColumnDef kColumns[] = {
    {"ACODE", 'C', 6, 0},    {"DESC", 'C', 20, 0},    {"HOMESTEAD", 'C', 1, 0},
    {"CONSOLD", 'C', 6, 0},  {"INCOME50", 'N', 5, 0}, {"INCOME45", 'N', 5, 0},
    {"INCOME40", 'N', 5, 0}, {"INCOME35", 'N', 5, 0}, {"INCOME30", 'N', 5, 0},
    {"INCOME25", 'N', 5, 0}, {"INCOME20", 'N', 5, 0}, {"INCOME15", 'N', 5, 0},
    {"INCOME10", 'N', 5, 0}, {"INCOME05", 'N', 5, 0}, {"TAXCODE", 'C', 3, 0},
};

constexpr IndexDef kIndexes[] = {
    {"Schcde.ntx", "SCHCDE", "Acode+alltrim(\" \")"},
};

}  // namespace

constinit const TableSchema kSchoolSchema{
    .className = "SCHOOL",
    .fileName = "School.dbf",
    .caption = "School",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
