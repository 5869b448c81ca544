/*
 * Gathers every table schema into one list, built on first use, and finds a schema by class name
 * without regard to case. The list starts with the live schema of each exchange table, followed by
 * the schemas of each table folder in a fixed order.
 */
#include "tables/catalog.h"

#include <vector>

#include "platform/rt/symbol.h"
#include "tables/exchange.h"
#include "tables/payments/payments_catalog.h"
#include "tables/pd/pd_catalog.h"
#include "tables/reference/reference_catalog.h"
#include "tables/staging/staging_catalog.h"

namespace tables {

// The six exchange tables, then each folder's own list.
std::span<const TableSchema* const> AllTableSchemas() {
  // The lambda runs only on the first call. Later calls return the same vector, so the span stays
  // valid for the rest of the run.
  static const std::vector<const TableSchema*> all = [] {
    std::vector<const TableSchema*> list;
    for (const ExchangeTable& table : ExchangeTables()) list.push_back(&table.live);
    for (auto folder : {PdSchemas(), PaymentsSchemas(), ReferenceSchemas(), StagingSchemas()})
      list.insert(list.end(), folder.begin(), folder.end());
    return list;
  }();
  return all;
}

const TableSchema* FindTableSchema(std::string_view className) {
  // This is a linear scan, so when two names differ only in letter case, the schema earlier in the
  // list wins.
  for (const TableSchema* schema : AllTableSchemas())
    if (rt::iequals(schema->className, className)) return schema;
  return nullptr;
}

}  // namespace tables
