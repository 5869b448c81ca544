#pragma once
// The six tables a town archive carries: each one's live table, its name in the archive and
// its part in the merge. The one list that ties a live table to its archive file.

#include <span>
#include <string>
#include <string_view>

#include "tables/core/schema.h"

namespace tables {

// Each exchange table's part in the merge, in archive order; a value is the table's
// position in ExchangeTables().
enum Exchange : int {
  kDave,     // parcels: new ones appended, columns copied by name
  kArlmyr,   // bills: new ones appended, payments of known ones copied
  kExmpt,    // exemptions of bills the live roll lacks
  kTaxes,    // levies of bills the live roll lacks
  kPartial,  // partial payments: found rows overwritten, others appended
  kPartNew,  // new partial payments the live table lacks
};
inline constexpr int kExchangeCount = 6;

struct ExchangeTable {
  Exchange part;
  const TableSchema& live;   // the live table's class
  std::string_view archive;  // its name in a town archive: "DaveYr"
};

// The six, in archive order.
std::span<const ExchangeTable, kExchangeCount> ExchangeTables();
const ExchangeTable& ExchangeTableOf(Exchange part);

// Who names a table's file in a town archive. The back-up packs "DaveYr.Dbf" and the merge
// opens the extracted "DaveYr.dbf": the office's archives and texts have each spelling where
// its user stands, and both reach the one file since names are matched without regard to
// letter case.
enum class ArchiveFileUse { Backup, Merge };

// The table's file in a town archive: "DaveYr.Dbf" for the back-up, "DaveYr.dbf" for the merge.
std::string ArchiveFileName(const ExchangeTable& table, ArchiveFileUse use);
// The label of the table's merge pass, its name in the archive: "DaveYr".
std::string_view PassLabel(const ExchangeTable& table);
// The live table's name: "ARLMYR".
std::string_view LiveName(const ExchangeTable& table);

}  // namespace tables
