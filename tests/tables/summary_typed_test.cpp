// Typed column properties of TOTAL, TOTALPD and PARTPD2: value types, direct and by-name
// access with their conversions, and GetFieldInfo against the bound column classes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>

#include "platform/rt/error.h"
#include "tables/payments/total.h"
#include "tables/payments/totalpd.h"
#include "tables/pd/partpd2.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

// Pins each typed accessor's return type at compile time. C columns return std::string, N columns
// without decimals return int32_t, N columns with decimals return double, and D columns return
// rt::Date.
static_assert(std::is_same_v<decltype(std::declval<TOTAL&>().TKEY()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<TOTAL&>().PARCELS()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<TOTAL&>().ASOFDATE()), rt::Date>);
static_assert(std::is_same_v<decltype(std::declval<TOTAL&>().BILLAMT()), double>);
static_assert(std::is_same_v<decltype(std::declval<TOTALPD&>().FEES()), double>);
static_assert(std::is_same_v<decltype(std::declval<TOTALPD&>().PARCELS()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<PARTPD2&>().FEECDE()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<PARTPD2&>().TITLESRCH()), double>);
static_assert(std::is_same_v<decltype(std::declval<PARTPD2&>().DATEPOST()), rt::Date>);
static_assert(std::is_same_v<decltype(std::declval<PARTPD2&>().TRN()), std::string>);

class SummaryTyped : public TableFixture {};

TEST_F(SummaryTyped, DirectAccessKeepsTheColumnType) {
  make(kTotalSchema, kData, true);
  make(kTotalpdSchema, kData, true);
  const rt::Date asOf = rt::Date::fromYmd(2024, 6, 30);
  {
    TOTAL total(rt::Value(), false);
    // An empty status means the table opened without error.
    ASSERT_TRUE(total.Status().empty());
    total.Append();
    // The setter returns the stored value padded to the column width. "T01" comes back as six
    // characters.
    EXPECT_EQ(total.TKEY("T01"), "T01   ");
    EXPECT_EQ(total.PARCELS(99999999), 99999999);
    EXPECT_DOUBLE_EQ(total.BILLAMT(999999999.99), 999999999.99);
    EXPECT_EQ(total.ASOFDATE(asOf), asOf);
    total.Commit();
  }
  {
    TOTALPD pd(rt::Value(), false);
    pd.Append();
    // 9999.99 uses all seven positions: four digits, the point and two decimals.
    EXPECT_DOUBLE_EQ(pd.FEES(9999.99), 9999.99);  // 7,2 here, 12,2 in TOTAL
    EXPECT_DOUBLE_EQ(pd.PENALTY(9999999.99), 9999999.99);
    pd.Commit();
  }
  // A fresh open reads back what the two blocks above committed. TOTALPD's ASOFDATE was never set,
  // so it reads as an empty Date.
  TOTAL total;
  EXPECT_EQ(total.TKEY(), "T01   ");
  EXPECT_EQ(total.PARCELS(), 99999999);
  EXPECT_DOUBLE_EQ(total.BILLAMT(), 999999999.99);
  EXPECT_EQ(total.ASOFDATE(), asOf);
  TOTALPD pd;
  EXPECT_DOUBLE_EQ(pd.FEES(), 9999.99);
  EXPECT_EQ(pd.ASOFDATE(), rt::Date());
}

TEST_F(SummaryTyped, ByNameConvertsBeforeWriting) {
  make(kTotalSchema, kData, true, {}, "TKEY", {"A"});
  make(kPartpd2Schema, kData, true, {}, "FILEKEY", {"K"});
  TOTAL total(rt::Value(), false);
  PARTPD2 partial(rt::Value(), false);
  struct Case {
    TableServer& table;
    const char* column;
    rt::Value given;
    rt::Value expected;
  };
  const Case cases[] = {
      {total, "parcels", rt::Value(12.9), rt::Value(12)},
      {total, "Cltrfee", rt::Value(7), rt::Value(7.0, 2)},
      {total, "ASOFDATE", rt::Value(), rt::Value(rt::Date())},
      {partial, "feecde", rt::Value(2.5), rt::Value(2)},
      {partial, "TITLESRCH", rt::Value(3), rt::Value(3.0, 2)},
      {partial, "TRN", rt::Value("Y"), rt::Value("Y")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const rt::Value written = c.table.Put(c.column, c.given);
    // The type is checked separately from the value, so a value of the wrong type cannot pass.
    EXPECT_EQ(written.type(), c.expected.type());
    EXPECT_EQ(written, c.expected);
    EXPECT_EQ(c.table.Get(c.column), c.expected);
  }
  EXPECT_EQ(total.Get("BILLAMT").type(), rt::ValueType::Float);
  EXPECT_EQ(partial.Get("DATEPAID").type(), rt::ValueType::Date);

  // A number put into a character column throws a RuntimeError with EG_DATATYPE. The row keeps the
  // "A" it was made with.
  try {
    total.Put("TKEY", 5);
    ADD_FAILURE() << "TKEY took a number";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.error().genCode, rt::EG_DATATYPE);
  }
  EXPECT_EQ(total.TKEY(), "A     ");  // nothing written
}

// PARTPD2's columns bind by name, so a file in PARTNEW's column order reads the same.
TEST_F(SummaryTyped, PartialFileInTheOtherColumnOrder) {
  // Writes PARTNEW's layout under PARTPD2's file name and renames the index so PARTPD2 opens it.
  // FILEKEY then sits at file position 17, not first as PARTPD2 declares it.
  make(kPartnewSchema, kData, true, "PARTPD2.DBF");
  std::filesystem::rename(rt::hostPath("C:\\Taxes\\PARTNEW.NTX"),
                          rt::hostPath("C:\\Taxes\\PARTPD2.NTX"));
  PARTPD2 table(rt::Value(), false);
  ASSERT_TRUE(table.Status().empty()) << table.Status().Caption();
  EXPECT_EQ(table.FieldPos(rt::Value("FILEKEY")), 17);
  EXPECT_EQ(table.IndexOrd(), 1);
  table.Append();
  table.FILEKEY("K2");
  table.FEECDE(3);
  table.Commit();
  // FILEKEY reads back padded to its width, so only the first two characters are compared.
  EXPECT_EQ(table.FILEKEY().substr(0, 2), "K2");
  EXPECT_EQ(table.FEECDE(), 3);
  // The field at file position 17 is still bound to PARTPD2's FILEKEY class.
  EXPECT_EQ(table.DataField(17)->FieldSpec()->HyperLabel().HelpContext(), "PARTPD2_FILEKEY");
}

TEST_F(SummaryTyped, FieldInfoAgreesWithTheBoundColumnClasses) {
  make(kTotalSchema, kData, false);
  make(kTotalpdSchema, kData, false);
  make(kPartpd2Schema, kData, false);
  TOTAL total;
  TOTALPD pd;
  PARTPD2 partial;
  for (TableServer* table : {static_cast<TableServer*>(&total), static_cast<TableServer*>(&pd),
                             static_cast<TableServer*>(&partial)}) {
    ASSERT_TRUE(table->Status().empty());
    // Field positions are 1-based, from 1 to FCount().
    for (int i = 1; i <= table->FCount(); ++i) {
      const std::string name = table->FieldName(rt::Value(i));
      SCOPED_TRACE(table->className() + "." + name);
      const db::HyperLabel& label = table->DataField(i)->FieldSpec()->HyperLabel();
      // Each info array holds four items: the name as a symbol, the caption, an empty string and
      // the help context. They must match the field's bound HyperLabel.
      const rt::ArrayRef info = table->GetFieldInfo(name);
      ASSERT_EQ(info->size(), 4u);
      EXPECT_EQ((*info)[0], rt::Value(rt::Symbol(name)));
      EXPECT_EQ((*info)[1], rt::Value(label.Caption()));
      EXPECT_EQ((*info)[2], rt::Value(""));
      EXPECT_EQ((*info)[3], rt::Value(label.HelpContext()));
      EXPECT_EQ(label.NameSym().name(), name);
    }
  }
  const auto help = [](const rt::ArrayRef& info) { return (*info)[3].string(); };
  EXPECT_EQ(help(total.GetFieldInfoCLTRFEE()), "Total_CltrFee");
  EXPECT_EQ(help(total.GetFieldInfoCNTY_UTL()), "Total_CNTY_UTL");
  EXPECT_EQ((*total.GetFieldInfoCNTY_UTL())[1], rt::Value("Cnty Utl"));
  EXPECT_EQ(help(pd.GetFieldInfoCLTRFEE()), "Totalpd_CltrFee");
  EXPECT_EQ(help(pd.GetFieldInfoTKEY()), "Totalpd_TKEY");
  EXPECT_EQ(help(partial.GetFieldInfoREDEMPT()), "PARTPD2_Redempt");
  EXPECT_EQ(help(partial.GetFieldInfoTITLESRCH()), "PARTPD2_TitleSrch");
  EXPECT_EQ((*partial.GetFieldInfoTITLESRCH())[1], rt::Value("Titlesrch"));
  EXPECT_EQ(help(partial.GetFieldInfoOLDKEY()), "PARTPD2_OLDKEY");
  // Each call builds a new array, so two calls give references that compare unequal.
  EXPECT_NE(partial.GetFieldInfoTRN(), partial.GetFieldInfoTRN());  // a new list every call
}

}  // namespace
}  // namespace tables
