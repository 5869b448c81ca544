#include "tables/pd/exmptpd.h"

#include "tables/roll/exmpt.h"

namespace tables {
namespace {

constexpr IndexDef kIndexes[] = {
    {"Exmkeypd.ntx", "EXMKEYPD", "filekey+str(exmcode,5)"},
};

}  // namespace

// EXMPT's columns, taken from its schema at start-up, with classes of its own.
const TableSchema kExmptpdSchema{
    .className = "EXMPTPD",
    .fileName = "Exmptpd.dbf",
    .caption = "Exmptpd",
    .open = OpenVariant::Plain,
    .columns = kExmptSchema.columns,
    .indexes = kIndexes,
};

}  // namespace tables
