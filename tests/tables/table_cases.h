#pragma once
// Every table class of the system, each as its description states it: one row a table. The
// tests check the schemas and the opens against these rows and against the rules that hold
// for every table.

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "tables/core/schema.h"

namespace tables {

struct TableCase {
  const TableSchema* schema;
  const char* fileName;          // the file it opens without a name
  const char* caption;           // of its label, and the help prefix of its columns as a rule
  int columns;                   // its own column classes (a derived table binds its base's)
  int indexes;                   // its own index files
  std::optional<bool> shared;    // its sharing default; none: the exclusive switch decides
  OpenVariant open;              // how a given file name is taken
  PreInitVariant preInit;        // where it looks for its file and which driver it takes
  bool typed;                    // typed column properties and GetFieldInfo
  int width = 0;                 // the record's width where the description gives it
  const char* description = "";  // of its label
};

// The 33, family by family.
std::span<const TableCase> TableCases();

inline void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.schema->className;
}

// For INSTANTIATE_TEST_SUITE_P: each case named after its table class.
inline std::string CaseName(const auto& info) {
  return std::string(info.param.schema->className);
}

}  // namespace tables
