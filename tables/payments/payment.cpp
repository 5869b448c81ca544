/*
 * Declares PAYMENT's schema and REDOPAY's. REDOPAY gives no columns or indexes of its own; it
 * points at PAYMENT's schema as its base.
 */
#include "tables/payments/payment.h"

namespace tables {
namespace {

constexpr ColumnDef kColumns[] = {
    {"FILEKEY", 'C', 32, 0},   {"DELKEY", 'C', 26, 0},   {"BILLAMT", 'N', 10, 2},
    {"PENALTY", 'N', 9, 2},    {"INTEREST", 'N', 8, 2},  {"INTEREST5", 'N', 12, 2},
    {"FEES", 'N', 7, 2},       {"CREDIT", 'N', 10, 2},   {"TOTALTAX", 'N', 11, 2},
    {"CASHAMT", 'N', 11, 2},   {"CHECKAMT", 'N', 11, 2}, {"CHECKNO", 'C', 20, 0},
    {"BANKNAME", 'C', 40, 0},  {"PROTEST", 'C', 1, 0},   {"TELLER", 'C', 3, 0},
    {"PAID_TIME", 'C', 10, 0}, {"PAID_DATE", 'D', 8, 0}, {"FEE_CDE", 'N', 1, 0},
    {"CLTRFEE", 'N', 10, 2},   {"SCH_DIST", 'N', 6, 0},  {"POST_DATE", 'D', 8, 0},
    {"TRN", 'C', 1, 0},        {"BATCH", 'C', 8, 0},     {"TITLESRCH", 'N', 10, 2},
    {"REDEMPT", 'N', 8, 2},    {"ADJST", 'N', 7, 2},     {"CCARDAMT", 'N', 12, 2},
    {"CCARDNO", 'C', 20, 0},
};

// ARTID sorts by teller, then by characters 27 to 32 of the 32-character filekey, then by its
// first 26. The last six characters of the key therefore group rows ahead of the leading 26.
constexpr IndexDef kIndexes[] = {
    {"Arpymt.ntx", "ARPYMT", "filekey+\"\""},
    {"Artid.ntx", "ARTID", "teller+substr(filekey,27,6)+substr(filekey,1,26)"},
};

}  // namespace

constinit const TableSchema kPaymentSchema{
    .className = "PAYMENT",
    .fileName = "Payment.dbf",
    .caption = "Payment",
    .columns = kColumns,
    .indexes = kIndexes,
};

// REDOPAY keeps PAYMENT's file name and reaches the rest through .base. The Derived open and the
// Subfolder pre-init, together with the subfolder name, are what tie it to SavePayment.
constinit const TableSchema kRedopaySchema{
    .className = "REDOPAY",
    .fileName = "Payment.dbf",
    .caption = "Payment",
    .open = OpenVariant::Derived,
    .preInit = PreInitVariant::Subfolder,
    .subfolder = "SavePayment\\",
    .base = &kPaymentSchema,
};

}  // namespace tables
