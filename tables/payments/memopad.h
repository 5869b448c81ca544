#pragma once
// Memo lines by parcel key, the latest line of a key first ("Memopad.dbf").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kMemopadSchema;

class MEMOPAD final : public Table<kMemopadSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
