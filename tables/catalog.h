#pragma once
// Every table schema of the system, for lookups by name: the column-class registry, and
// code that makes a table server from its class name (TableServer(*FindTableSchema(name))).

#include <span>
#include <string_view>

#include "tables/core/schema.h"

namespace tables {

std::span<const TableSchema* const> AllTableSchemas();

// The schema of a table class, without regard to case; nullptr when there is none.
const TableSchema* FindTableSchema(std::string_view className);

}  // namespace tables
