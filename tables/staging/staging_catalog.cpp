#include "tables/staging/staging_catalog.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> StagingSchemas() {
  return {};
}

}  // namespace tables
