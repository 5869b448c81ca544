#pragma once
// Every table schema of the system, for lookups by name (column-class registry).

#include <span>

#include "tables/core/schema.h"

namespace tables {

std::span<const TableSchema* const> AllTableSchemas();

}  // namespace tables
