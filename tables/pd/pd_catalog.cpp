#include "tables/pd/pd_catalog.h"

#include "tables/pd/arlmpd.h"
#include "tables/pd/exmptpd.h"
#include "tables/pd/partpd.h"
#include "tables/pd/partpd2.h"
#include "tables/pd/taxespd.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> PdSchemas() {
  static constexpr const TableSchema* kPd[] = {
      &kArlmpdSchema, &kExmptpdSchema, &kTaxespdSchema, &kPartpdSchema, &kPartpd2Schema,
  };
  return kPd;
}

}  // namespace tables
