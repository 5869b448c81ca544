#include "tables/reference/reference_catalog.h"

#include "tables/reference/exmlib.h"
#include "tables/reference/muniname.h"
#include "tables/reference/params.h"
#include "tables/reference/propclas.h"
#include "tables/reference/school.h"
#include "tables/reference/taxuser.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> ReferenceSchemas() {
  static constexpr const TableSchema* kSchemas[] = {
      &kExmlibSchema,   &kMuninameSchema, &kSchoolSchema,
      &kPropclasSchema, &kParamsSchema,   &kTaxuserSchema,
  };
  return kSchemas;
}

}  // namespace tables
