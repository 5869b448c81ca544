#pragma once
// A table described as data. One generic server (table_server.h) carries out the pattern
// that every table class follows; a table class is its schema.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tables {

struct ColumnDef {
  std::string_view name;  // in capitals, as in the DBF file
  char type;              // 'C', 'N' or 'D'
  int length;
  int decimals;
};

// A column whose class departs from the naming rules. Empty parts follow the rules.
struct ColumnException {
  std::string_view column = {};
  std::string_view labelSymbol = {};  // the class describes this name instead of the column's
  std::string_view className = {};
  std::string_view caption = {};
  std::string_view helpName = {};  // column part of the help text, when not the name in capitals
};

enum class IndexFolder {
  TablePath,  // the table's folder (cDBFPath) when the list is read
  WorkDir,    // the program folder
};

struct IndexDef {
  std::string_view file = {};  // with its extension
  std::string_view tag = {};
  std::string_view key = {};
  IndexFolder folder = IndexFolder::TablePath;
  bool namedAfterTable = false;  // file is cName + ".NTX" and tag is cName
};

enum class OpenVariant {
  NetworkAware,  // a name beginning with two backslashes gives a folder without drive
  Plain,         // the folder is always drive + path
  FileNameOnly,  // the given name is only the file name; the folder is always cDBFPath
  Derived,       // the base table's open, on cName in cDBFPath
};

enum class PreInitVariant {
  Standard,       // data folder and configured driver
  Subfolder,      // data folder + subfolder
  GivenName,      // standard, then a non-empty file name argument becomes cName
  ProgramFolder,  // program folder and "DBFNTX"
};

struct TableSchema {
  std::string_view className = {};  // "DAVE"
  std::string_view fileName = {};   // default cName
  std::string_view caption = {};
  std::string_view description = {};      // of the table label; usually empty
  std::string_view helpPrefix = {};       // of the column help texts; empty: the caption
  std::optional<bool> sharedMode = true;  // unset: the program-wide exclusive switch decides
  int32_t order = 1;                      // nOrder; 0 in a table without index files
  OpenVariant open = OpenVariant::NetworkAware;
  PreInitVariant preInit = PreInitVariant::Standard;
  std::string_view subfolder = {};  // Subfolder PreInit, ending in a backslash
  bool typed = false;               // typed column properties and GetFieldInfo methods
  std::span<const ColumnDef> columns = {};
  std::span<const ColumnException> exceptions = {};
  std::span<const IndexDef> indexes = {};
  std::string_view classPrefix = {};       // of the column classes; empty: className + "_"
  std::string_view extraClassPrefix = {};  // a second set of classes that no table lists
  const TableSchema* base = nullptr;       // Derived: columns, indexes and label come from it
};

}  // namespace tables
