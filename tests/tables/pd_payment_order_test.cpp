// The order each index key gives on a few rows, for keys kept row by row as rows are appended
// and for the same keys built afresh over the finished table (RECNO, DESCEND and STR included).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tables/payments/keytran.h"
#include "tables/payments/memopad.h"
#include "tables/payments/payment.h"
#include "tables/payments/total.h"
#include "tables/payments/totalpd.h"
#include "tables/pd/arlmpd.h"
#include "tables/pd/exmptpd.h"
#include "tables/pd/partpd.h"
#include "tables/pd/partpd2.h"
#include "tables/pd/taxespd.h"
#include "tables/reference/exmlib.h"
#include "tables/reference/muniname.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

using Row = std::vector<rt::Value>;

// A 32-character bill key: parcel, tax year, description code.
std::string bill(const std::string& parcel, const std::string& year, const std::string& code) {
  return std::string(parcel).append(26 - parcel.size(), ' ') + year + code;
}

struct OrderCase {
  const TableSchema* schema;
  int order;        // the order read
  const char* key;  // its key, as the index file must hold it
  std::vector<const char*> columns;
  std::vector<Row> rows;  // appended as records 1, 2, ...
  std::vector<int32_t> recordsInOrder;
};

const std::vector<OrderCase>& cases() {
  static const std::vector<OrderCase> all = {
      {&kArlmpdSchema,
       1,
       "FILEKEY+DESCEND(TAXYR+DESCCODE)",
       {"FILEKEY", "TAXYR", "DESCCODE"},
       {{"B", "2023", "01"},
        {"A", "2022", "01"},
        {"B", "2024", "01"},
        {"B", "2024", "02"},
        {"A", "2023", "01"}},
       {5, 2, 4, 3, 1}},
      {&kExmptpdSchema,
       1,
       "filekey+str(exmcode,5)",
       {"FILEKEY", "EXMCODE"},
       {{"K", 120}, {"K", 12}, {"J", 500}, {"K", 5}},
       {3, 4, 2, 1}},
      {&kTaxespdSchema, 1, "filekey", {"FILEKEY"}, {{"B"}, {"A"}, {"C"}}, {2, 1, 3}},
      {&kPartpdSchema, 1, "filekey+\"\"", {"FILEKEY"}, {{"B"}, {"A"}, {"C"}}, {2, 1, 3}},
      {&kPartpd2Schema, 1, "FILEKEY", {"FILEKEY"}, {{"B"}, {"A"}, {"C"}}, {2, 1, 3}},
      {&kPaymentSchema,
       1,
       "filekey+\"\"",
       {"FILEKEY"},
       {{bill("P2", "2024", "01")}, {bill("P1", "2024", "01")}, {bill("P1", "2023", "01")}},
       {3, 2, 1}},
      // Teller, then tax year and code, then parcel.
      {&kPaymentSchema,
       2,
       "teller+substr(filekey,27,6)+substr(filekey,1,26)",
       {"TELLER", "FILEKEY"},
       {{"T2", bill("P0", "2020", "01")},
        {"T1", bill("P2", "2023", "01")},
        {"T1", bill("P1", "2024", "01")},
        {"T1", bill("P0", "2024", "01")}},
       {2, 4, 3, 1}},
      // Within one key, the latest row first.
      {&kTotalSchema,
       1,
       "tkey+descend(str(recno(),6))",
       {"TKEY"},
       {{"A"}, {"B"}, {"A"}, {"A"}},
       {4, 3, 1, 2}},
      {&kTotalpdSchema,
       1,
       "tkey+descend(str(recNo(),6))",
       {"TKEY"},
       {{"A"}, {"B"}, {"A"}, {"A"}},
       {4, 3, 1, 2}},
      {&kKeytranSchema, 1, "fromKey", {"FROMKEY"}, {{"C"}, {"A"}, {"B"}}, {2, 3, 1}},
      // Records 4, 9 and 12 share key B and come as 12, 9, 4.
      {&kMemopadSchema,
       1,
       "filekey+descend(str(recNo(),10))",
       {"FILEKEY"},
       {{"C"}, {"C"}, {"C"}, {"B"}, {"A"}, {"A"}, {"A"}, {"A"}, {"B"}, {"A"}, {"A"}, {"B"}},
       {11, 10, 8, 7, 6, 5, 12, 9, 4, 3, 2, 1}},
      // Codes right-aligned (5 before 12 before 120), then the municipality.
      {&kExmlibSchema,
       1,
       "str(Acode,5,0)+swis",
       {"ACODE", "SWIS"},
       {{12, "200200"}, {120, "100100"}, {5, "300300"}, {12, "100100"}},
       {3, 4, 1, 2}},
      {&kMuninameSchema, 1, "swis", {"SWIS"}, {{"300300"}, {"100100"}, {"200200"}}, {2, 3, 1}},
  };
  return all;
}

class IndexOrders : public TableFixture {
 protected:
  std::vector<int32_t> walk(const OrderCase& c) {
    TableServer table(*c.schema);
    EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
    EXPECT_EQ(table.IndexKey(c.order), c.key);
    table.SetOrder(rt::Value(c.order));
    std::vector<int32_t> records;
    for (table.GoTop(); !table.EoF(); table.Skip()) records.push_back(table.RecNo());
    return records;
  }
};

TEST_F(IndexOrders, EachKeyOrdersItsRows) {
  for (const OrderCase& c : cases()) {
    SCOPED_TRACE(std::string(c.schema->className) + " order " + std::to_string(c.order));
    make(*c.schema, kData, true);
    {
      TableServer table(*c.schema, rt::Value(), false);  // the index files kept on append
      ASSERT_TRUE(table.Status().empty()) << table.Status().Caption();
      for (const Row& row : c.rows) {
        table.Append();
        for (std::size_t i = 0; i < row.size(); ++i) table.Put(c.columns[i], row[i]);
        table.Commit();
      }
    }
    EXPECT_EQ(walk(c), c.recordsInOrder);

    // The same keys built over the finished table.
    {
      db::DbServer server(std::string(kData) + std::string(c.schema->fileName), false);
      for (const IndexDef& index : c.schema->indexes) {
        std::filesystem::remove(rt::hostPath(std::string(kData) + std::string(index.file)));
        ASSERT_TRUE(server.CreateOrder(std::string(kData) + std::string(index.file), index.key));
      }
    }
    EXPECT_EQ(walk(c), c.recordsInOrder);
  }
}

TEST_F(IndexOrders, SeeksTheStoredKeys) {
  make(kExmlibSchema, kData, true, {}, "ACODE", {12});
  make(kTotalSchema, kData, true, {}, "TKEY", {"A", "A"});
  {
    TableServer table(kExmlibSchema, rt::Value(), false);
    table.Put("SWIS", "100100");
    table.Commit();
    EXPECT_TRUE(table.Seek(rt::Value("   12100100")));
  }
  TableServer totals(kTotalSchema);
  EXPECT_TRUE(totals.Seek(rt::Value("A     ")));
  EXPECT_EQ(totals.RecNo(), 2);  // the latest row of the key
}

}  // namespace
}  // namespace tables
