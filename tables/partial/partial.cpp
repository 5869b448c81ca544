/*
 * Declares the PARTIAL table's schema. Each row holds a file key, then three numbered sets of the
 * same payment columns, then an old key, a posting date per set and a transaction letter per set.
 * The table opens plainly, with one index on the file key.
 */
#include "tables/partial/partial.h"

namespace tables {
namespace {

// Suffixes 1, 2 and 3 each mark one payment. The three sets match column for column, except FEE3,
// which is N 12,2 where FEE1 and FEE2 are N 10,2.
constexpr ColumnDef kColumns[] = {
    {"FILEKEY", 'C', 32, 0},

    {"TELLER1", 'C', 3, 0},    {"BILLAMT1", 'N', 12, 2},  {"TOTALTAX1", 'N', 12, 2},
    {"CHECKNO1", 'C', 20, 0},  {"CHECKAMT1", 'N', 12, 2}, {"CASHAMT1", 'N', 12, 2},
    {"BANKNAME1", 'C', 20, 0}, {"INTEREST1", 'N', 12, 2}, {"PENALTY1", 'N', 12, 2},
    {"DATEPAID1", 'D', 8, 0},  {"TIMEPAID1", 'C', 8, 0},  {"SERVICE1", 'N', 6, 2},
    {"PROTEST1", 'C', 1, 0},   {"FEE1", 'N', 10, 2},      {"FEECDE1", 'N', 1, 0},
    {"INT51", 'N', 12, 2},

    {"TELLER2", 'C', 3, 0},    {"BILLAMT2", 'N', 12, 2},  {"TOTALTAX2", 'N', 12, 2},
    {"CHECKNO2", 'C', 20, 0},  {"CHECKAMT2", 'N', 12, 2}, {"CASHAMT2", 'N', 12, 2},
    {"BANKNAME2", 'C', 20, 0}, {"INTEREST2", 'N', 12, 2}, {"PENALTY2", 'N', 12, 2},
    {"DATEPAID2", 'D', 8, 0},  {"TIMEPAID2", 'C', 8, 0},  {"SERVICE2", 'N', 6, 2},
    {"PROTEST2", 'C', 1, 0},   {"FEE2", 'N', 10, 2},      {"FEECDE2", 'N', 1, 0},
    {"INT52", 'N', 12, 2},

    {"TELLER3", 'C', 3, 0},    {"BILLAMT3", 'N', 12, 2},  {"TOTALTAX3", 'N', 12, 2},
    {"CHECKNO3", 'C', 20, 0},  {"CHECKAMT3", 'N', 12, 2}, {"CASHAMT3", 'N', 12, 2},
    {"BANKNAME3", 'C', 20, 0}, {"INTEREST3", 'N', 12, 2}, {"PENALTY3", 'N', 12, 2},
    {"DATEPAID3", 'D', 8, 0},  {"TIMEPAID3", 'C', 8, 0},  {"SERVICE3", 'N', 6, 2},
    {"PROTEST3", 'C', 1, 0},   {"FEE3", 'N', 12, 2},      {"FEECDE3", 'N', 1, 0},
    {"INT53", 'N', 12, 2},

    {"OLDKEY", 'C', 32, 0},    {"DATEPOST1", 'D', 8, 0},  {"DATEPOST2", 'D', 8, 0},
    {"DATEPOST3", 'D', 8, 0},  {"TRN1", 'C', 1, 0},       {"TRN2", 'C', 1, 0},
    {"TRN3", 'C', 1, 0},
};

// The key expression appends an empty string to filekey, so rows sort by filekey alone.
constexpr IndexDef kIndexes[] = {
    {"Partcde.ntx", "PARTCDE", "filekey+\"\""},
};

}  // namespace

// There is no typed flag here, and the PARTIAL class adds no typed properties, unlike PARTNEW.
constinit const TableSchema kPartialSchema{
    .className = "PARTIAL",
    .fileName = "Partial.dbf",
    .caption = "Partial",
    .open = OpenVariant::Plain,
    .columns = kColumns,
    .indexes = kIndexes,
};

}  // namespace tables
