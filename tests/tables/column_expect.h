#pragma once
// Checks of column descriptions: a column class by name, and a GetFieldInfo result.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/rt/value.h"
#include "tables/column_registry.h"
#include "tables/core/column_class.h"

namespace tables {

struct ColumnClassExpect {
  const char* className;
  const char* symbol;
  const char* caption;
  const char* help;
  char type;
  int length;
  int decimals;
};

// A new object of the class holds exactly the expected description.
inline void expectColumnClass(const ColumnClassExpect& e) {
  SCOPED_TRACE(e.className);
  const std::shared_ptr<db::FieldSpec> spec = CreateColumnObject(e.className);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->NameSym().name(), e.symbol);
  EXPECT_EQ(spec->HyperLabel().Caption(), e.caption);
  EXPECT_EQ(spec->HyperLabel().Description(), "");
  EXPECT_EQ(spec->HyperLabel().HelpContext(), e.help);
  EXPECT_EQ(spec->ValType(), e.type);
  EXPECT_EQ(spec->Length(), e.length);
  EXPECT_EQ(spec->Decimals(), e.decimals);
}

// The column's class is table + "_" + column, describes the column's own name, and has the
// caption and help text of the naming rules (the help prefix being the table's caption).
inline bool followsTheRules(const TableSchema& schema, const ColumnDef& column) {
  const ColumnClass described = DescribeColumn(schema, column);
  const std::string name(column.name);
  return described.className == std::string(schema.className) + "_" + name &&
         described.symbol.name() == name && described.caption == CaptionOf(name) &&
         described.helpText == std::string(schema.caption) + "_" + name;
}

// {symbol, caption, "", help text}
inline void expectFieldInfo(const rt::ArrayRef& info, const char* symbol, const char* caption,
                            const char* help) {
  ASSERT_EQ(info->size(), 4u);
  EXPECT_EQ((*info)[0], rt::Value(rt::Symbol(symbol)));
  EXPECT_EQ((*info)[1], rt::Value(caption));
  EXPECT_EQ((*info)[2], rt::Value(""));
  EXPECT_EQ((*info)[3], rt::Value(help));
}

}  // namespace tables
