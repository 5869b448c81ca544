#include "tables/pd/partpd.h"

#include "tables/partial/partial.h"

namespace tables {
namespace {

constexpr IndexDef kIndexes[] = {
    {"Ptpdcde.ntx", "PTPDCDE", "filekey+\"\""},
};

}  // namespace

// PARTIAL's columns, taken from its schema at start-up, with classes of its own.
const TableSchema kPartpdSchema{
    .className = "PARTPD",
    .fileName = "Partpd.dbf",
    .caption = "Partpd",
    .open = OpenVariant::Plain,
    .columns = kPartialSchema.columns,
    .indexes = kIndexes,
};

}  // namespace tables
