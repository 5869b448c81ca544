/*
 * Declares MEMOPAD's schema: 70-character memo lines under a 26-character parcel key.
 */
#include "tables/payments/memopad.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"FILEKEY", 'C', 26, 0},
    {"MEMODATA", 'C', 70, 0},
};

// The descending record number, padded to ten characters, sorts the later lines of one key ahead
// of its earlier ones.
constexpr IndexDef kIndexes[] = {
    {"Memokey.ntx", "MEMOKEY", "filekey+descend(str(recNo(),10))"},
};

}  // namespace

constinit const TableSchema kMemopadSchema{
    .className = "MEMOPAD",
    .fileName = "Memopad.dbf",
    .caption = "Memopad",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
