/*
 * Declares KEYTRAN's schema: rows that map a 26-character FROMKEY to a 32-character TOKEY, with a
 * one-letter WHY, indexed on FROMKEY.
 */
#include "tables/payments/keytran.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"FROMKEY", 'C', 26, 0},
    {"TOKEY", 'C', 32, 0},
    {"WHY", 'C', 1, 0},
};

constexpr IndexDef kIndexes[] = {
    {"Okeysbl.ntx", "OKEYSBL", "fromKey"},
};

}  // namespace

constinit const TableSchema kKeytranSchema{
    .className = "KEYTRAN",
    .fileName = "Keytran.dbf",
    .caption = "Keytran",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
