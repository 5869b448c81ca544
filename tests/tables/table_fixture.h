#pragma once
// A temporary drive C: with the data folder "C:\Taxes\" and the program folder "C:\Program\",
// and helpers that create tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/paths.h"
#include "platform/rt/switches.h"
#include "platform/rt/value.h"
#include "tables/core/data_location.h"
#include "tests/support/tables/table_files.h"
#include "tests/support/temp_root.h"

namespace tables {

// One row's values by column.
using Row = std::vector<std::pair<const char*, rt::Value>>;

class TableFixture : public ::testing::Test {
 protected:
  static constexpr const char* kData = "C:\\Taxes\\";
  static constexpr const char* kProgramFolder = "C:\\Program\\";

  TableFixture() : cwd_(std::filesystem::current_path()) {
    std::filesystem::create_directories(root.drive('c') / "Program");
    root.setEnv("TAXSYNC_WORKDIR", (root.drive('c') / "Program").string());
    ResetDataLocation();
    rt::SetExclusive(false);
  }
  ~TableFixture() override {
    std::filesystem::current_path(cwd_);
    ResetDataLocation();
    rt::SetExclusive(false);
  }

  // The folder a table opens in without a file name, with the default settings.
  static std::string home(const TableSchema& schema) {
    if (schema.preInit == PreInitVariant::ProgramFolder) return rt::WorkDir();
    return std::string(kData) + std::string(schema.subfolder);
  }

  // The key an index file is built on: the declared one, or the first column where none is
  // declared.
  static std::string keyOf(const TableSchema& schema, const IndexDef& index) {
    const TableSchema& table = schema.base ? *schema.base : schema;
    return index.key.empty() ? std::string(table.columns[0].name) : std::string(index.key);
  }

  // The file of an index beside the table file `fileName`.
  static std::string indexFile(const IndexDef& index, const std::string& fileName) {
    return index.namedAfterTable ? fileName + ".NTX" : std::string(index.file);
  }

  // Creates a table (folder ends in a backslash) with its index files and rows.
  void make(const TableSchema& schema, const std::string& folder, bool withIndexes,
            const std::string& fileName = {}, const std::vector<Row>& rows = {}) {
    std::filesystem::create_directories(rt::hostPath(folder));
    const std::string name = fileName.empty() ? std::string(schema.fileName) : fileName;
    test::CreateTableFiles(schema, folder, false, name);
    db::DbServer server(folder + name, false);
    ASSERT_TRUE(server.Status().empty()) << server.Status().Caption();
    const TableSchema& table = schema.base ? *schema.base : schema;
    for (const IndexDef& index : table.indexes) {
      if (!withIndexes) break;
      ASSERT_TRUE(server.CreateOrder(folder + indexFile(index, name), keyOf(schema, index)));
    }
    for (const Row& row : rows) {
      server.Append();
      for (const auto& [column, value] : row) server.FieldPut(rt::Value(column), value);
      server.Commit();
    }
    server.Close();
  }

  // As above, one row per value, the value going into `column`.
  void make(const TableSchema& schema, const std::string& folder, bool withIndexes,
            const std::string& fileName, const char* column,
            std::initializer_list<rt::Value> values) {
    std::vector<Row> rows;
    for (const rt::Value& value : values) rows.push_back({{column, value}});
    make(schema, folder, withIndexes, fileName, rows);
  }

  void settings(const std::string& folder, const std::string& driver) {
    root.write(
        root.drive('c') / "Windows" / "Dulex.ini",
        "[Directories]\r\nTaxData=" + folder + "\r\n[DataDrivers]\r\nTaxData=" + driver + "\r\n");
    ResetDataLocation();
  }

  void enter(const std::string& folder) {
    std::filesystem::create_directories(rt::hostPath(folder));
    std::filesystem::current_path(rt::hostPath(folder));
  }

  test::TempRoot root;

 private:
  std::filesystem::path cwd_;
};

}  // namespace tables
