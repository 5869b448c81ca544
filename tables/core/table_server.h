#pragma once
// The table-server family: one generic DBF table server that a schema makes into a table.
//
// Construction is the family's Init: it takes the modes, runs the schema's PreInit, resolves
// the file (the schema's open variant), opens it, sets the table's label and, when the open
// succeeded, binds every column to a new column object, opens the index files beside the
// table and sets the order. Every argument is optional, and one of the wrong type counts as
// not given: file name text, sharing and read-only flags logic, driver text or array.
//
// A failed open leaves LastError() and Status() set and nothing bound. When the file lacks some
// columns, the columns it has are bound, the indexes and order are set as usual, and LastError()
// is a warning naming the missing columns (Status name symbol "ColumnMismatch"). A listed index
// file that exists but does not open is left out of the orders and named in IndexFailures().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/db/servers/field_spec.h"
#include "platform/rt/file_spec.h"
#include "platform/rt/symbol.h"
#include "platform/rt/value.h"
#include "tables/core/schema.h"
#include "tables/core/typed_value.h"

namespace tables {

// One element of FieldDesc.
struct FieldEntry {
  rt::Symbol symbol;
  std::string name;
  std::shared_ptr<db::FieldSpec> column;  // a new column object
};

// One order of an index entry; nothing reads it when the table opens.
struct OrderInfo {
  std::string tag = {};
  bool flag1 = true;
  bool flag2 = true;
  std::string key = {};
  std::string condition = {};
};

// A listed index file that exists but did not open, and why.
struct IndexFailure {
  std::string file;  // the full path as opened
  std::string reason;
  int genCode = 0;  // the error's general code: EG_CORRUPTION for a damaged index
  int osCode = 0;   // the system's reason, where it refused
};

// One element of IndexList.
struct IndexEntry {
  std::string file;
  std::string folder;
  std::vector<OrderInfo> orders;
};

// The six members of a table server, in their declared order.
struct TableMembers {
  std::string cDBFPath;
  std::string cName;
  rt::Value xDriver;
  bool lReadOnlyMode = false;
  rt::Value lSharedMode;  // logic, or nil (unset)
  int32_t nOrder = 0;
};

class TableServer : public db::DbServer {
 public:
  TableServer(const TableSchema& schema, const rt::Value& cDBF = {}, const rt::Value& lShare = {},
              const rt::Value& lReadOnly = {}, const rt::Value& xDriver = {});
  std::string className() const override { return std::string(schema_.className); }

  const TableSchema& Schema() const { return schema_; }
  const TableMembers& Members() const { return self_; }

  // New lists on every read, with new column objects.
  std::vector<FieldEntry> FieldDesc() const;
  std::vector<IndexEntry> IndexList() const;
  const std::vector<IndexFailure>& IndexFailures() const { return indexFailures_; }

  // Column properties by name (any letter case). Plain tables read and write values as they
  // are; typed tables convert to the column's type (a value that does not convert raises
  // EG_DATATYPE). An unknown name raises EG_NOMETHOD.
  rt::Value Get(std::string_view column);
  rt::Value Put(std::string_view column, const rt::Value& value);

  // GetFieldInfo<column> of a typed table: {column symbol, caption, "", help text}.
  rt::ArrayRef GetFieldInfo(std::string_view column) const;

 protected:
  // Typed column properties (typed_columns.h).
  template <char Type, int Length, int Decimals>
  PropertyType<Type, Length, Decimals> typedGet(std::string_view column) {
    return asProperty<Type, Length, Decimals>(FieldGet(rt::Value(column)));
  }
  template <char Type, int Length, int Decimals>
  PropertyType<Type, Length, Decimals> typedPut(std::string_view column,
                                                const PropertyType<Type, Length, Decimals>& v) {
    return asProperty<Type, Length, Decimals>(FieldPut(rt::Value(column), toValue(v, Decimals)));
  }

 private:
  template <char Type, int Length, int Decimals>
  static PropertyType<Type, Length, Decimals> asProperty(const rt::Value& value) {
    return fromValue<PropertyType<Type, Length, Decimals>>(
        convertTo(kindOf(Type, Length, Decimals), Decimals, value));
  }
  // The schema that gives columns, indexes and label (the base of a derived table).
  const TableSchema& body() const { return schema_.base ? *schema_.base : schema_; }
  const ColumnDef& columnDef(std::string_view column) const;
  void init(const rt::Value& cDBF, const rt::Value& lShare, const rt::Value& lReadOnly,
            const rt::Value& xDriver);
  void preInit(const rt::Value& cDBF);
  rt::FileSpec resolve(const rt::Value& cDBF, bool& sameFile);
  void bindColumns();
  void openIndexes(bool sameFile);
  // SetIndex, noting a file that is there but does not open.
  bool openIndex(const rt::FileSpec& index);
  rt::Error columnMismatch() const;

  const TableSchema& schema_;
  TableMembers self_;
  std::vector<std::string> missing_;  // columns the file lacks
  std::vector<IndexFailure> indexFailures_;
};

// A table class: `tables::DAVE live;` or `tables::DAVE copy(fileName, false, true);`.
template <const TableSchema& kSchema>
class Table : public TableServer {
 public:
  explicit Table(const rt::Value& cDBF = {}, const rt::Value& lShare = {},
                 const rt::Value& lReadOnly = {}, const rt::Value& xDriver = {})
      : TableServer(kSchema, cDBF, lShare, lReadOnly, xDriver) {}
};

}  // namespace tables
