/*
 * Describes the parcel roll for DAVE: thirty columns, two of them with help names of their own,
 * and five indexes. The schema sets neither an open nor a pre-init variant.
 */
#include "tables/roll/dave.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"SWIS", 'C', 6, 0},     {"SBLKEY", 'C', 20, 0},   {"SBLPRT", 'C', 25, 0},
    {"OWN1", 'C', 30, 0},    {"OWN2", 'C', 30, 0},     {"ADDR1", 'C', 30, 0},
    {"ADDR2", 'C', 30, 0},   {"ADDR3", 'C', 30, 0},    {"ADDR4", 'C', 30, 0},
    {"ACRES", 'N', 8, 2},    {"FRONT", 'N', 8, 2},     {"DEPTH", 'N', 8, 2},
    {"ST_SIDE", 'C', 1, 0},  {"SCH_DIST", 'N', 6, 0},  {"BANK_CODE", 'C', 7, 0},
    {"BILL_NO", 'N', 6, 0},  {"ADDR_NO", 'C', 10, 0},  {"ADDR_NAME", 'C', 25, 0},
    {"BANKRUPT", 'C', 1, 0}, {"BKRPTDTE", 'D', 8, 0},  {"MORTNO", 'C', 15, 0},
    {"SPLT_CDE", 'C', 1, 0}, {"PARTY_3RD", 'C', 3, 0}, {"MEMOCDE", 'C', 1, 0},
    {"FILEKEY", 'C', 26, 0}, {"A0165", 'C', 6, 0},     {"A0170", 'C', 4, 0},
    {"BACKTAX", 'C', 1, 0},  {"TOTAL", 'N', 12, 0},    {"GISPID", 'N', 12, 0},
};

// BACKTAX and GISPID are the only columns given a mixed-case help name.
constexpr ColumnException kExceptions[] = {
    {.column = "BACKTAX", .helpName = "BackTax"},
    {.column = "GISPID", .helpName = "GisPid"},
};

// ARLMKEY and S_B_L join the 6-character SWIS and the 20-character SBLKEY into 26-character keys
// in opposite orders: the first groups parcels by SWIS, the second by parcel key. BILLNO adds 0 to
// stay numeric, and the other keys ignore case through UPPER.
constexpr IndexDef kIndexes[] = {
    {"Billno.ntx", "BILLNO", "bill_no+0"},
    {"Ownnme.ntx", "OWNNME", "UPPER(OWN1)"},
    {"Proploc.ntx", "PROPLOC", "UPPER(ADDR_NAME+ADDR_NO)"},
    {"Arlmkey.ntx", "ARLMKEY", "SWIS+UPPER(SBLKEY)"},
    {"S_b_l.ntx", "S_B_L", "UPPER(SBLKEY)+SWIS"},
};

}  // namespace

constinit const TableSchema kDaveSchema{
    .className = "DAVE",
    .fileName = "Dave.DBF",
    .caption = "Dave",
    .columns = kColumns,
    .exceptions = kExceptions,
    .indexes = kIndexes,
};

}  // namespace tables
