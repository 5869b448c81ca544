#pragma once
// Column classes: the description of one column (label, type, length, decimals), named
// table + "_" + column as a rule (tables/column_registry.h finds them by name).

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/servers/field_spec.h"
#include "platform/rt/symbol.h"
#include "tables/core/schema.h"

namespace tables {

struct ColumnClass {
  std::string className;  // "DAVE_SWIS"; may not be a legal C++ name ("ARLMYR__A0120")
  rt::Symbol symbol;      // of the label: as a rule the column's
  std::string caption;
  std::string helpText;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

// "PARTY_3RD" -> "Party 3rd": "_" as a blank, each word capitalised, the rest in small letters.
std::string CaptionOf(std::string_view columnName);

// The class of a table's column, exceptions applied.
ColumnClass DescribeColumn(const TableSchema& schema, const ColumnDef& column);

// A new column object of the class.
std::shared_ptr<db::FieldSpec> NewColumnObject(const ColumnClass& columnClass);

}  // namespace tables
