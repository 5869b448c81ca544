#pragma once
// The registry of every table's column classes by class name, without regard to case.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/core/column_class.h"

namespace tables {

std::optional<ColumnClass> FindColumnClass(std::string_view className);
std::shared_ptr<db::FieldSpec> CreateColumnObject(std::string_view className);  // null: unknown
std::vector<std::string> AllColumnClassNames();  // every registered name, sorted

}  // namespace tables
