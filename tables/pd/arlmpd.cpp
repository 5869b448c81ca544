#include "tables/pd/arlmpd.h"

#include "tables/roll/arlmyr.h"

namespace tables {
namespace {

constexpr IndexDef kIndexes[] = {
    {"TAXAMTPD.NTX", "TAXAMTPD", "FILEKEY+DESCEND(TAXYR+DESCCODE)"},
};

}  // namespace

// ARLMYR's columns, taken from its schema at start-up, with classes of its own that follow
// the rules (A0120 included).
const TableSchema kArlmpdSchema{
    .className = "ARLMPD",
    .fileName = "ARLMPD.DBF",
    .caption = "Arlmpd",
    .columns = kArlmyrSchema.columns,
    .indexes = kIndexes,
};

}  // namespace tables
