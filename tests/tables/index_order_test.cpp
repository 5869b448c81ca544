// The order each index key gives on a few rows, for keys kept row by row as rows are appended
// and for the same keys built afresh over the finished table (RECNO, DESCEND and STR included);
// the index file holds the declared key exactly.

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
#include "tables/reference/params.h"
#include "tables/reference/propclas.h"
#include "tables/reference/school.h"
#include "tables/reference/taxuser.h"
#include "tables/staging/autopay.h"
#include "tables/staging/libtmp.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

using Values = std::vector<rt::Value>;

// A 32-character bill key: parcel, tax year, description code.
std::string bill(const std::string& parcel, const std::string& year, const std::string& code) {
  return std::string(parcel).append(26 - parcel.size(), ' ') + year + code;
}

struct OrderCase {
  const TableSchema* schema;
  int order;  // the order read
  std::vector<const char*> columns;
  std::vector<Values> rows;  // appended as records 1, 2, ...
  std::vector<int32_t> recordsInOrder;
};

const std::vector<OrderCase>& cases() {
  static const std::vector<OrderCase> all = {
      {&kArlmpdSchema,
       1,
       {"FILEKEY", "TAXYR", "DESCCODE"},
       {{"B", "2023", "01"},
        {"A", "2022", "01"},
        {"B", "2024", "01"},
        {"B", "2024", "02"},
        {"A", "2023", "01"}},
       {5, 2, 4, 3, 1}},
      {&kExmptpdSchema,
       1,
       {"FILEKEY", "EXMCODE"},
       {{"K", 120}, {"K", 12}, {"J", 500}, {"K", 5}},
       {3, 4, 2, 1}},
      {&kTaxespdSchema, 1, {"FILEKEY"}, {{"B"}, {"A"}, {"C"}}, {2, 1, 3}},
      {&kPartpdSchema, 1, {"FILEKEY"}, {{"B"}, {"A"}, {"C"}}, {2, 1, 3}},
      {&kPartpd2Schema, 1, {"FILEKEY"}, {{"B"}, {"A"}, {"C"}}, {2, 1, 3}},
      {&kPaymentSchema,
       1,
       {"FILEKEY"},
       {{bill("P2", "2024", "01")}, {bill("P1", "2024", "01")}, {bill("P1", "2023", "01")}},
       {3, 2, 1}},
      // Teller, then tax year and code, then parcel.
      {&kPaymentSchema,
       2,
       {"TELLER", "FILEKEY"},
       {{"T2", bill("P0", "2020", "01")},
        {"T1", bill("P2", "2023", "01")},
        {"T1", bill("P1", "2024", "01")},
        {"T1", bill("P0", "2024", "01")}},
       {2, 4, 3, 1}},
      // Within one key, the latest row first.
      {&kTotalSchema, 1, {"TKEY"}, {{"A"}, {"B"}, {"A"}, {"A"}}, {4, 3, 1, 2}},
      {&kTotalpdSchema, 1, {"TKEY"}, {{"A"}, {"B"}, {"A"}, {"A"}}, {4, 3, 1, 2}},
      {&kKeytranSchema, 1, {"FROMKEY"}, {{"C"}, {"A"}, {"B"}}, {2, 3, 1}},
      // Records 4, 9 and 12 share key B and come as 12, 9, 4.
      {&kMemopadSchema,
       1,
       {"FILEKEY"},
       {{"C"}, {"C"}, {"C"}, {"B"}, {"A"}, {"A"}, {"A"}, {"A"}, {"B"}, {"A"}, {"A"}, {"B"}},
       {11, 10, 8, 7, 6, 5, 12, 9, 4, 3, 2, 1}},
      // Codes right-aligned (5 before 12 before 120), then the municipality.
      {&kExmlibSchema,
       1,
       {"ACODE", "SWIS"},
       {{12, "200200"}, {120, "100100"}, {5, "300300"}, {12, "100100"}},
       {3, 4, 1, 2}},
      {&kMuninameSchema, 1, {"SWIS"}, {{"300300"}, {"100100"}, {"200200"}}, {2, 3, 1}},
      {&kSchoolSchema, 1, {"ACODE"}, {{"300"}, {"100"}, {"200"}}, {2, 3, 1}},
      {&kPropclasSchema, 1, {"ACODE"}, {{100}, {-5}, {7}}, {2, 3, 1}},
      {&kParamsSchema, 1, {"DESCCODE"}, {{"B2"}, {"A1"}, {"B1"}}, {2, 3, 1}},
      // Capitals before small letters.
      {&kTaxuserSchema, 1, {"FLD1"}, {{"zed"}, {"adam"}, {"Bob"}}, {3, 2, 1}},
      {&kLibtmpSchema, 1, {"LKEY", "MUNI"}, {{"B", "1"}, {"A", "3"}, {"A", "2"}}, {3, 2, 1}},
      {&kAutopaySchema, 1, {"BTH"}, {{"3"}, {"1"}, {"2"}}, {2, 3, 1}},
  };
  return all;
}

class IndexOrders : public TableFixture {
 protected:
  std::vector<int32_t> walk(const OrderCase& c) {
    TableServer table(*c.schema);
    EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
    EXPECT_EQ(table.IndexKey(c.order), c.schema->indexes[c.order - 1].key);
    table.SetOrder(rt::Value(c.order));
    std::vector<int32_t> records;
    for (table.GoTop(); !table.EoF(); table.Skip()) records.push_back(table.RecNo());
    return records;
  }
};

TEST_F(IndexOrders, EachKeyOrdersItsRows) {
  for (const OrderCase& c : cases()) {
    SCOPED_TRACE(std::string(c.schema->className) + " order " + std::to_string(c.order));
    const std::string folder = home(*c.schema);
    make(*c.schema, folder, true);
    {
      TableServer table(*c.schema, rt::Value(), false);  // the index files kept on append
      ASSERT_TRUE(table.Status().empty()) << table.Status().Caption();
      for (const Values& row : c.rows) {
        table.Append();
        for (std::size_t i = 0; i < row.size(); ++i) table.Put(c.columns[i], row[i]);
        table.Commit();
      }
    }
    EXPECT_EQ(walk(c), c.recordsInOrder);

    // The same keys built over the finished table.
    {
      const std::string fileName(c.schema->fileName);
      db::DbServer server(folder + fileName, false);
      for (const IndexDef& index : c.schema->indexes) {
        const std::string file = folder + indexFile(index, fileName);
        std::filesystem::remove(rt::hostPath(file));
        ASSERT_TRUE(server.CreateOrder(file, std::string(index.key)));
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
