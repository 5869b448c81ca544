#include "tables/core/catalog.h"

#include "tables/partial/partial.h"
#include "tables/partial/partnew.h"
#include "tables/roll/arlmyr.h"
#include "tables/roll/dave.h"
#include "tables/roll/exmpt.h"
#include "tables/roll/taxes.h"

namespace tables {

std::span<const TableSchema* const> AllTableSchemas() {
  static constexpr const TableSchema* kAll[] = {
      &kDaveSchema, &kArlmyrSchema, &kExmptSchema, &kTaxesSchema, &kPartialSchema, &kPartnewSchema,
  };
  return kAll;
}

}  // namespace tables
