/*
 * Declares FRM's schema: sixteen columns, fifteen amounts and one date, opened plainly and with no
 * index.
 */
#include "tables/payments/frm.h"

namespace tables {
namespace {

// PETITION is N 10,2; every other amount is N 12,2.
constexpr ColumnDef kColumns[] = {
    {"LEVY", 'N', 12, 2},     {"INTR", 'N', 12, 2},      {"PENL", 'N', 12, 2},
    {"EXC", 'N', 12, 2},      {"MUNI", 'N', 12, 2},      {"FEEUNPD", 'N', 12, 2},
    {"CNTY", 'N', 12, 2},     {"TOTAL_TAX", 'N', 12, 2}, {"SERVICE", 'N', 12, 2},
    {"PAYNOW", 'N', 12, 2},   {"UTILITY", 'N', 12, 2},   {"CO_SCH", 'N', 12, 2},
    {"CO_VLG", 'N', 12, 2},   {"CO_MISC", 'N', 12, 2},   {"DTE", 'D', 8, 0},
    {"PETITION", 'N', 10, 2},
};

}  // namespace

constinit const TableSchema kFrmSchema{
    .className = "FRM",
    .fileName = "Frm.dbf",
    .caption = "Frm",
    .order = 0,
    .open = OpenVariant::Plain,
    .columns = kColumns,
};

}  // namespace tables
