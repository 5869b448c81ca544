#include "tables/core/catalog.h"

#include "platform/rt/symbol.h"
#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"

namespace tables {

// A new table class is listed here.
std::span<const TableSchema* const> AllTableSchemas() {
  static constexpr const TableSchema* kAll[] = {
      &kDaveSchema, &kArlmyrSchema, &kExmptSchema, &kTaxesSchema, &kPartialSchema, &kPartnewSchema,
  };
  return kAll;
}

const TableSchema* FindTableSchema(std::string_view className) {
  for (const TableSchema* schema : AllTableSchemas())
    if (rt::iequals(schema->className, className)) return schema;
  return nullptr;
}

}  // namespace tables
