/*
 * Describes the library staging table for LIBTMP: three columns and one index.
 */
#include "tables/staging/libtmp.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"MUNI", 'C', 6, 0},
    {"LKEY", 'C', 5, 0},
    {"FILLER", 'C', 89, 0},
};

// The key puts the five-character LKEY before the six-character MUNI, so rows are ordered by key
// first and then by municipality.
constexpr IndexDef kIndexes[] = {
    {"Libkey.ntx", "LIBKEY", "lKey + muni"},
};

}  // namespace

constinit const TableSchema kLibtmpSchema{
    .className = "LIBTMP",
    .fileName = "Libtmp.dbf",
    .caption = "LibTmp",
    .helpPrefix = "Libtmp",
    .sharedMode = false,
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
