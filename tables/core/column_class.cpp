/*
 * Turns a schema's column definition into a column class. The class name, label symbol, caption
 * and help text follow naming rules unless the schema's exception for that column gives its own
 * value. The type, length and decimals always come from the column. NewColumnObject then builds a
 * field spec from such a class.
 */
#include "tables/core/column_class.h"

#include <string>

namespace tables {
namespace {

// Only ASCII letters change case; every other byte passes through unchanged.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The column's departures from the rules; none when it follows them.
ColumnException exceptionOf(const TableSchema& schema, std::string_view column) {
  // The column name must match exactly, case included. With no match, the default exception has
  // every part empty, so every rule applies.
  for (const ColumnException& e : schema.exceptions)
    if (e.column == column) return e;
  return {};
}

std::string orRule(std::string_view given, std::string rule) {
  return given.empty() ? rule : std::string(given);
}

std::string classPrefix(const TableSchema& schema) {
  // A schema "DAVE" without its own class prefix gives "DAVE_".
  return orRule(schema.classPrefix, std::string(schema.className) + "_");
}

std::string helpPrefix(const TableSchema& schema) {
  return std::string(schema.helpPrefix.empty() ? schema.caption : schema.helpPrefix);
}

}  // namespace

// For "PARTY_3RD", 'P' becomes upper case, "ARTY" lower case, '_' a blank, '3' stays as it is, and
// "RD" becomes lower case, giving "Party 3rd". Repeated separators give repeated blanks.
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
  // A label symbol in the exception replaces the column name in the class name, symbol, caption
  // and help text. Type and size still come from the column.
  const std::string described(e.labelSymbol.empty() ? column.name : e.labelSymbol);
  ColumnClass result;
  result.className = orRule(e.className, classPrefix(schema) + described);
  result.symbol = rt::Symbol(described);
  result.caption = orRule(e.caption, CaptionOf(described));
  // Without a help name, column "swis" gives the help prefix followed by "_SWIS".
  result.helpText = helpPrefix(schema) + "_" + orRule(e.helpName, rt::upperAscii(described));
  result.type = column.type;
  result.length = column.length;
  result.decimals = column.decimals;
  return result;
}

std::shared_ptr<db::FieldSpec> NewColumnObject(const ColumnClass& c) {
  // The type letter becomes a one-character string, and the label's third part is left empty.
  return std::make_shared<db::FieldSpec>(
      db::HyperLabel(c.symbol, c.caption, std::string(), c.helpText), std::string(1, c.type),
      c.length, c.decimals);
}

}  // namespace tables
