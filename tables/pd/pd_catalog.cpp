#include "tables/pd/pd_catalog.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> PdSchemas() {
  return {};
}

}  // namespace tables
