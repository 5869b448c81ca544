#include "tables/pd/taxespd.h"

#include "tables/roll/taxes.h"

namespace tables {
namespace {

constexpr IndexDef kIndexes[] = {
    {"Taxdtlpd.ntx", "TAXDTLPD", "filekey"},
};

}  // namespace

// TAXES's columns, taken from its schema at start-up, with classes of its own.
const TableSchema kTaxespdSchema{
    .className = "TAXESPD",
    .fileName = "Taxespd.dbf",
    .caption = "Taxespd",
    .open = OpenVariant::Plain,
    .columns = kTaxesSchema.columns,
    .indexes = kIndexes,
};

}  // namespace tables
