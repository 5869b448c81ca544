#pragma once
// The table classes of this folder, for the catalog.

#include <span>

#include "tables/core/schema.h"

namespace tables {

std::span<const TableSchema* const> PdSchemas();

}  // namespace tables
