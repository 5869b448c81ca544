#pragma once
// The library staging table: 100-character records of municipality, key and filler
// ("Libtmp.dbf", "Libkey.ntx"), opened exclusively unless told otherwise.

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kLibtmpSchema;

class LIBTMP final : public Table<kLibtmpSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
