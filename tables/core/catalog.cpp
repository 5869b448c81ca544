#include "tables/core/catalog.h"

#include <vector>
#include "platform/rt/symbol.h"

#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
#include "tables/payments/payments_catalog.h"
#include "tables/pd/pd_catalog.h"
#include "tables/reference/reference_catalog.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"
#include "tables/staging/staging_catalog.h"

namespace tables {

// The six exchange tables, then each folder's own list.
std::span<const TableSchema* const> AllTableSchemas() {
  static const std::vector<const TableSchema*> all = [] {
    std::vector<const TableSchema*> list = {&kDaveSchema,  &kArlmyrSchema,  &kExmptSchema,
                                            &kTaxesSchema, &kPartialSchema, &kPartnewSchema};
    for (auto folder : {PdSchemas(), PaymentsSchemas(), ReferenceSchemas(), StagingSchemas()})
      list.insert(list.end(), folder.begin(), folder.end());
    return list;
  }();
  return all;
}

const TableSchema* FindTableSchema(std::string_view className) {
  for (const TableSchema* schema : AllTableSchemas())
    if (rt::iequals(schema->className, className)) return schema;
  return nullptr;
}

}  // namespace tables
