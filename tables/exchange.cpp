/*
 * Holds the list of the six exchange tables and answers lookups into it by part, together with the
 * archive file names and labels taken from each entry. ExchangeTableOf indexes the array directly
 * by the enum value, and the compile-time check keeps that correct.
 */
#include "tables/exchange.h"

#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"

namespace tables {
namespace {

// The entries must stay in the order of the Exchange enum; moving one here or in the enum fails
// the static_assert below.
constexpr ExchangeTable kExchangeTables[kExchangeCount] = {
    {kDave, kDaveSchema, "Dave"},          {kArlmyr, kArlmyrSchema, "DaveYr"},
    {kExmpt, kExmptSchema, "Exmpt"},       {kTaxes, kTaxesSchema, "Taxes"},
    {kPartial, kPartialSchema, "Partial"}, {kPartNew, kPartnewSchema, "PartNew"},
};

// Each part stands at its own position.
constexpr bool inPartOrder() {
  for (int i = 0; i < kExchangeCount; ++i)
    if (kExchangeTables[i].part != i) return false;
  return true;
}
static_assert(inPartOrder());

}  // namespace

std::span<const ExchangeTable, kExchangeCount> ExchangeTables() {
  return kExchangeTables;
}

const ExchangeTable& ExchangeTableOf(Exchange part) {
  return kExchangeTables[part];
}

std::string ArchiveFileName(const ExchangeTable& table, ArchiveFileUse use) {
  // Only the letter case of the extension depends on the use: "Taxes" gives "Taxes.Dbf" for the
  // back-up and "Taxes.dbf" for the merge.
  return std::string(table.archive) + (use == ArchiveFileUse::Backup ? ".Dbf" : ".dbf");
}

std::string_view PassLabel(const ExchangeTable& table) {
  return table.archive;
}

std::string_view LiveName(const ExchangeTable& table) {
  return table.live.className;
}

}  // namespace tables
