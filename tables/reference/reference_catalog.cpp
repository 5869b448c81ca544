#include "tables/reference/reference_catalog.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> ReferenceSchemas() {
  return {};
}

}  // namespace tables
