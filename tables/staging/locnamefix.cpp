#include "tables/staging/locnamefix.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"OLDNAME", 'C', 25, 0},
    {"NEWNAME", 'C', 25, 0},
};

constexpr ColumnException kExceptions[] = {
    {.column = "OLDNAME", .helpName = "OldName"},
    {.column = "NEWNAME", .helpName = "NewName"},
};

// The key is not declared: the index file's own key orders the table.
constexpr IndexDef kIndexes[] = {
    {"LocNameFix.ntx", "LocNameFix", ""},
};

}  // namespace

constinit const TableSchema kLocnamefixSchema{
    .className = "LOCNAMEFIX",
    .fileName = "LocNameFix.dbf",
    .caption = "LocNameFix",
    .sharedMode = std::nullopt,
    .columns = kColumns,
    .exceptions = kExceptions,
    .indexes = kIndexes,
};

}  // namespace tables
