#pragma once
// The staging exemption table ("Texmpt.dbf", no index file).

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kTexmptSchema;

class TEXMPT final : public Table<kTexmptSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
