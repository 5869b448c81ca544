/*
 * Describes the staging roll-year table for TARLMYR: eighty columns and no index list. A row
 * carries a bill's amounts and its payment, credit and deletion fields beside owner, address and
 * parcel-dimension columns. Several widths match other tables: FILEKEY is 26 as in Tarlm, DESCCODE
 * 2 as in Params, TAXCODE 3 as in School, and BANK_CODE 7 as in Dave. SPLT_CDE is numeric here but
 * a character column in Tarlm, and TAXYR is four characters here against two in Muniname.
 */
#include "tables/staging/tarlmyr.h"

namespace tables {
namespace {

// The roll-year columns less the card payment columns, with a 20-character BANKNAME.
constexpr ColumnDef kColumns[] = {
    {"FILEKEY", 'C', 26, 0},    {"TAXYR", 'C', 4, 0},       {"TOTAL", 'N', 12, 0},
    {"LAND", 'N', 12, 0},       {"A0120", 'N', 3, 0},       {"ROLL_SECT", 'C', 1, 0},
    {"TN_TAXABLE", 'N', 12, 0}, {"CO_TAXABLE", 'N', 12, 0}, {"DESCCODE", 'C', 2, 0},
    {"HOMESTEAD", 'C', 1, 0},   {"BILLAMT", 'N', 10, 2},    {"DESC1", 'C', 30, 0},
    {"DESC2", 'C', 30, 0},      {"DESC3", 'C', 30, 0},      {"PENALTY", 'N', 9, 2},
    {"INTEREST", 'N', 8, 2},    {"INTEREST5", 'N', 12, 2},  {"FEES", 'N', 7, 2},
    {"CREDIT", 'N', 10, 2},     {"CREDITNO", 'C', 20, 0},   {"TOTALTAX", 'N', 11, 2},
    {"PROTEST", 'C', 1, 0},     {"PAID_FLAG", 'C', 1, 0},   {"PAID_TIME", 'C', 10, 0},
    {"PAID_DATE", 'D', 8, 0},   {"TELLER", 'C', 3, 0},      {"CASHAMT", 'N', 11, 2},
    {"CHECKAMT", 'N', 11, 2},   {"CHECKNO", 'C', 20, 0},    {"BANKNAME", 'C', 20, 0},
    {"OLDKEY", 'C', 26, 0},     {"SPLT_CDE", 'N', 1, 0},    {"MEM_CDE", 'N', 1, 0},
    {"CR_TYPE1", 'C', 1, 0},    {"R_CREDIT1", 'N', 12, 2},  {"PEN1", 'N', 10, 2},
    {"INT1", 'N', 8, 2},        {"CR_TYPE2", 'C', 1, 0},    {"R_CREDIT2", 'N', 12, 2},
    {"PEN2", 'N', 10, 2},       {"INT2", 'N', 8, 2},        {"FEE_CDE", 'N', 1, 0},
    {"CLTRFEE", 'N', 10, 2},    {"OWN1", 'C', 30, 0},       {"OWN2", 'C', 30, 0},
    {"ADDR1", 'C', 30, 0},      {"ADDR2", 'C', 30, 0},      {"ADDR3", 'C', 30, 0},
    {"ADDR4", 'C', 30, 0},      {"POST_DATE", 'D', 8, 0},   {"MORTNO", 'C', 15, 0},
    {"BANK_CODE", 'C', 7, 0},   {"TRN", 'C', 1, 0},         {"DEL_TIME", 'C', 10, 0},
    {"DEL_DATE", 'D', 8, 0},    {"DEL_ID", 'C', 3, 0},      {"DEL_CKAMT", 'N', 11, 2},
    {"DEL_CKNO", 'C', 20, 0},   {"DEL_NAME", 'C', 20, 0},   {"DEL_REF", 'C', 20, 0},
    {"BATCH", 'C', 8, 0},       {"FULLVALU", 'N', 14, 0},   {"STARSAVE", 'N', 14, 2},
    {"PCTMRKT", 'N', 6, 2},     {"TAXCODE", 'C', 3, 0},     {"A0175", 'C', 6, 0},
    {"ACRES", 'N', 8, 2},       {"FRONT", 'N', 8, 2},       {"DEPTH", 'N', 8, 2},
    {"ADDR_NO", 'C', 10, 0},    {"ADDR_NAME", 'C', 25, 0},  {"TITLESRCH", 'N', 10, 2},
    {"REDEMPT", 'N', 8, 2},     {"ADJST", 'N', 7, 2},       {"A0100", 'C', 5, 0},
    {"A0105", 'C', 5, 0},       {"BILL_NO", 'N', 6, 0},     {"A0190", 'C', 1, 0},
    {"A0015", 'N', 7, 0},       {"A0020", 'N', 7, 0},
};

}  // namespace

// Order 0 with no index list is the pairing that Tarlm, Texmpt, Ttaxes and Tmp also use. Open is
// Plain, as in Texmpt and Ttaxes, and, unlike Tarlm, typed is not set, which matches TARLMYR
// declaring no column properties.
constinit const TableSchema kTarlmyrSchema{
    .className = "TARLMYR",
    .fileName = "Tarlmyr.dbf",
    .caption = "Tarlmyr",
    .sharedMode = false,
    .order = 0,
    .open = OpenVariant::Plain,
    .columns = kColumns,
};

}  // namespace tables
