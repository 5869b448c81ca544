/*
 * Describes the scratch table for TMP from the header's one-column list.
 */
#include "tables/staging/tmp.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {TAXSYNC_TMP_COLUMNS(TAXSYNC_COLUMN_DEF)};

}  // namespace

// The Subfolder pre-init is paired with the subfolder field, and sharedMode is left as nullopt, as
// in LocNameFix.
constinit const TableSchema kTmpSchema{
    .className = "TMP",
    .fileName = "TMP.DBF",
    .caption = "TMP",
    .sharedMode = std::nullopt,
    .order = 0,
    .preInit = PreInitVariant::Subfolder,
    .subfolder = "Tmp\\",
    .typed = true,
    .columns = kColumns,
};

}  // namespace tables
