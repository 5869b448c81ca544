#pragma once
// Creates empty table files from their schemas, with their NTX index files (built with the
// declared key expressions): for tests, benchmarks and the demo environment. Table servers
// themselves never create files.

#include <string_view>

#include "tables/core/schema.h"

namespace test {

// Creates folder + fileName (the schema's default name when empty) with the schema's columns
// and, when withIndexes, every index file of its index list in the same folder. folder ends
// in a separator. Replaces existing files; raises rt::RuntimeError on failure.
void CreateTableFiles(const tables::TableSchema& schema, std::string_view folder, bool withIndexes,
                      std::string_view fileName = {});

// The six exchange tables in one folder, under their live names.
void CreateExchangeTableFiles(std::string_view folder, bool withIndexes);

}  // namespace test
