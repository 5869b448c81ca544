#pragma once
// A temporary drive C: with the data folder "C:\Taxes\" and helpers that create tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/db/db_server.h"
#include "platform/rt/paths.h"
#include "platform/rt/switches.h"
#include "platform/rt/value.h"
#include "tables/core/data_location.h"
#include "tests/support/tables/table_files.h"
#include "tests/support/temp_root.h"

namespace tables {

class TableFixture : public ::testing::Test {
 protected:
  static constexpr const char* kData = "C:\\Taxes\\";

  TableFixture() : cwd_(std::filesystem::current_path()) {
    ResetDataLocation();
    rt::SetExclusive(false);
  }
  ~TableFixture() override {
    std::filesystem::current_path(cwd_);
    ResetDataLocation();
    rt::SetExclusive(false);
  }

  // Creates a table (folder ends in a backslash) and appends one row per value, the value
  // going into `column`.
  void make(const TableSchema& schema, const std::string& folder, bool withIndexes,
            const std::string& fileName = {}, const char* column = nullptr,
            std::initializer_list<rt::Value> values = {}) {
    std::filesystem::create_directories(rt::hostPath(folder));
    test::CreateTableFiles(schema, folder, withIndexes, fileName);
    if (!column) return;
    db::DbServer server(folder + (fileName.empty() ? std::string(schema.fileName) : fileName),
                        false);
    if (withIndexes)
      for (const IndexDef& index : schema.indexes)
        server.SetIndex(folder + std::string(index.file));
    for (const rt::Value& value : values) {
      server.Append();
      server.FieldPut(rt::Value(column), value);
      server.Commit();
    }
    server.Close();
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
