#include "tables/reference/reference_catalog.h"

#include "tables/reference/exmlib.h"
#include "tables/reference/muniname.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> ReferenceSchemas() {
  static constexpr const TableSchema* kReference[] = {&kExmlibSchema, &kMuninameSchema};
  return kReference;
}

}  // namespace tables
