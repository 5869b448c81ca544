#pragma once
// The property class table ("Propclas.dbf", ordered by class code in "Classcde.ntx"). A file
// name given to it names a file in the data folder: any folder in it is passed over.

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kPropclasSchema;

class PROPCLAS final : public Table<kPropclasSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
