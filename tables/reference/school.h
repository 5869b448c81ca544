#pragma once
// The school district table ("School.dbf", ordered by district code in "Schcde.ntx").

#include "tables/core/schema.h"
#include "tables/core/table_server.h"

namespace tables {

extern const TableSchema kSchoolSchema;

class SCHOOL final : public Table<kSchoolSchema> {
 public:
  using Table::Table;
};

}  // namespace tables
