/*
 * Describes the tax parameter table for PARAMS: eleven character columns, led by the two-character
 * DESCCODE, and one index on that code.
 */
#include "tables/reference/params.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"DESCCODE", 'C', 2, 0},  {"TAXNAME1", 'C', 30, 0}, {"TAXNAME2", 'C', 30, 0},
    {"TAXNAME3", 'C', 30, 0}, {"TAXNAME4", 'C', 30, 0}, {"TAXPEN1", 'C', 30, 0},
    {"TAXPEN2", 'C', 30, 0},  {"TAXPEN3", 'C', 30, 0},  {"TAXPEN4", 'C', 30, 0},
    {"TAXPEN5", 'C', 30, 0},  {"TAXPEN6", 'C', 30, 0},
};

// The key names DESCCODE in mixed case. Its two characters match the DESCCODE width in Tarlmyr.
constexpr IndexDef kIndexes[] = {
    {"Params.ntx", "PARAMS", "DescCode"},
};

}  // namespace

constinit const TableSchema kParamsSchema{
    .className = "PARAMS",
    .fileName = "Params.dbf",
    .caption = "Params",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
