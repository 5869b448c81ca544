/*
 * Describes the staging parcel roll for TARLM, with no index list.
 */
#include "tables/staging/tarlm.h"

namespace tables {
namespace {

// The columns come from the header's list, the same list that gives TARLM its typed properties.
constexpr ColumnDef kColumns[] = {TAXSYNC_TARLM_COLUMNS(TAXSYNC_COLUMN_DEF)};

}  // namespace

constinit const TableSchema kTarlmSchema{
    .className = "TARLM",
    .fileName = "Tarlm.dbf",
    .caption = "Tarlm",
    .sharedMode = false,
    .order = 0,
    .typed = true,
    .columns = kColumns,
};

}  // namespace tables
