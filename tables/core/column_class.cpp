#include "tables/core/column_class.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "tables/core/catalog.h"

namespace tables {
namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The column's departures from the rules; none when it follows them.
ColumnException exceptionOf(const TableSchema& schema, std::string_view column) {
  for (const ColumnException& e : schema.exceptions)
    if (e.column == column) return e;
  return {};
}

std::string orRule(std::string_view given, std::string rule) {
  return given.empty() ? rule : std::string(given);
}

std::string classPrefix(const TableSchema& schema) {
  return orRule(schema.classPrefix, std::string(schema.className) + "_");
}

std::string helpPrefix(const TableSchema& schema) {
  return std::string(schema.helpPrefix.empty() ? schema.caption : schema.helpPrefix);
}

using Registry =
    std::unordered_map<std::string, ColumnClass, rt::CaseInsensitiveHash, rt::CaseInsensitiveEqual>;

Registry buildRegistry() {
  Registry registry;
  for (const TableSchema* schema : AllTableSchemas()) {
    for (const ColumnDef& column : schema->columns) {
      ColumnClass described = DescribeColumn(*schema, column);
      if (!schema->extraClassPrefix.empty()) {
        ColumnClass extra = described;
        extra.className = std::string(schema->extraClassPrefix) + std::string(column.name);
        registry.emplace(extra.className, std::move(extra));
      }
      registry.emplace(described.className, std::move(described));
    }
  }
  return registry;
}

const Registry& registry() {
  static const Registry registry = buildRegistry();
  return registry;
}

}  // namespace

std::string CaptionOf(std::string_view columnName) {
  std::string caption;
  bool wordStart = true;
  for (char c : columnName) {
    if (c == '_' || c == ' ') {
      caption += ' ';
      wordStart = true;
    } else {
      caption += wordStart ? upper(c) : lower(c);
      wordStart = false;
    }
  }
  return caption;
}

ColumnClass DescribeColumn(const TableSchema& schema, const ColumnDef& column) {
  const ColumnException e = exceptionOf(schema, column.name);
  const std::string described(e.labelSymbol.empty() ? column.name : e.labelSymbol);
  ColumnClass result;
  result.className = orRule(e.className, classPrefix(schema) + described);
  result.symbol = rt::Symbol(described);
  result.caption = orRule(e.caption, CaptionOf(described));
  result.helpText = helpPrefix(schema) + "_" + orRule(e.helpName, rt::upperAscii(described));
  result.type = column.type;
  result.length = column.length;
  result.decimals = column.decimals;
  return result;
}

std::shared_ptr<db::FieldSpec> NewColumnObject(const ColumnClass& c) {
  return std::make_shared<db::FieldSpec>(
      db::HyperLabel(c.symbol, c.caption, std::string(), c.helpText), std::string(1, c.type),
      c.length, c.decimals);
}

std::optional<ColumnClass> FindColumnClass(std::string_view className) {
  auto found = registry().find(className);
  if (found == registry().end()) return std::nullopt;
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
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tables
