/*
 * Builds a case-insensitive map from class name to column class on first use, covering every
 * column of every catalogued schema. Lookups, new column objects and the sorted name list are all
 * answered from that one map. Columns are described by DescribeColumn, and schemas with an extra
 * prefix add a second entry for each column.
 */
#include "tables/column_registry.h"

#include <algorithm>
#include <unordered_map>

#include "tables/catalog.h"

namespace tables {
namespace {

using Registry =
    std::unordered_map<std::string, ColumnClass, rt::CaseInsensitiveHash, rt::CaseInsensitiveEqual>;

Registry buildRegistry() {
  Registry registry;
  for (const TableSchema* schema : AllTableSchemas()) {
    for (const ColumnDef& column : schema->columns) {
      ColumnClass described = DescribeColumn(*schema, column);
      if (!schema->extraClassPrefix.empty()) {
        // The copy is taken before the move below, so both entries get the full description and
        // differ only in their class names.
        ColumnClass extra = described;
        extra.className = std::string(schema->extraClassPrefix) + std::string(column.name);
        // emplace keeps the first entry for a name. A later column whose class name differs only
        // in letter case is dropped, so catalog order decides.
        registry.emplace(extra.className, std::move(extra));
      }
      registry.emplace(described.className, std::move(described));
    }
  }
  return registry;
}

const Registry& registry() {
  // Local static initialisation, done once; every function below shares this map.
  static const Registry registry = buildRegistry();
  return registry;
}

}  // namespace

std::optional<ColumnClass> FindColumnClass(std::string_view className) {
  auto found = registry().find(className);
  if (found == registry().end()) return std::nullopt;
  // Returns a copy, so callers may change it without touching the registry.
  return found->second;
}

std::shared_ptr<db::FieldSpec> CreateColumnObject(std::string_view className) {
  std::optional<ColumnClass> found = FindColumnClass(className);
  return found ? NewColumnObject(*found) : nullptr;
}

std::vector<std::string> AllColumnClassNames() {
  std::vector<std::string> names;
  names.reserve(registry().size());
  for (const auto& entry : registry()) names.push_back(entry.first);
  // Map order is unspecified, hence the sort. It is plain byte order, so capitals sort before
  // small letters.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tables
