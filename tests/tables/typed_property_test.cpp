// Typed column properties of PARTNEW, TARLM, AUTOPAY and TMP: types, direct and by-name
// access, GetFieldInfo.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "tables/partial/partnew.h"
#include "tables/staging/autopay.h"
#include "tables/staging/tarlm.h"
#include "tables/staging/tarlmyr.h"
#include "tables/staging/tmp.h"
#include "tests/tables/column_expect.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

// These checks fix, at compile time, the C++ type each getter returns, so a change in a column's
// kind breaks the build rather than a test: text gives std::string, whole numbers int32_t, numbers
// with decimals double, and dates rt::Date.
static_assert(std::is_same_v<decltype(std::declval<PARTNEW&>().FILEKEY()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<PARTNEW&>().FEECDE()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<PARTNEW&>().BILLAMT()), double>);
static_assert(std::is_same_v<decltype(std::declval<PARTNEW&>().DATEPAID()), rt::Date>);
// kindOf maps a column's type letter, width and decimals to a property kind. Width 8 with no
// decimals still fits int32_t, but a 12-digit value such as 999999999999 is above int32_t's
// largest value, 2147483647, so width 12 maps to Float.
static_assert(kindOf('N', 12, 0) == PropertyKind::Float);  // 12 digits without decimals
static_assert(kindOf('N', 8, 0) == PropertyKind::Integer);

// Each test starts from a PARTNEW table written by make from kPartnewSchema, holding the
// 32-character FILEKEY shown.
class TypedProperties : public TableFixture {
 protected:
  TypedProperties() {
    make(kPartnewSchema, kData, true, {}, "FILEKEY", {"12345678901234567890123456202401"});
  }
};

TEST_F(TypedProperties, DirectAccessReadsAndWritesTheColumnType) {
  // An empty Status is taken as a successful open, so the reads below see the fixture's row.
  PARTNEW table(rt::Value(), false);
  ASSERT_TRUE(table.Status().empty());
  const std::string key = table.FILEKEY();
  EXPECT_EQ(key.size(), 32u);
  // The fixture key is "12345678901234567890123456" followed by "2024" and "01", so the 4
  // characters at offset 26 give 2024.
  EXPECT_EQ(std::stoi(key.substr(26, 4)), 2024);
  // The fixture sets only FILEKEY, so FEECDE and DATEPAID read back as the empty value of their
  // type.
  EXPECT_EQ(table.FEECDE(), 0);
  EXPECT_EQ(table.DATEPAID(), rt::Date());

  // Each setter returns the value it stored, which is checked at once. The reads after Commit
  // check that the values survived it.
  EXPECT_DOUBLE_EQ(table.BILLAMT(12.5), 12.5);
  EXPECT_EQ(table.FEECDE(7), 7);
  const rt::Date paid = rt::Date::fromYmd(2024, 3, 1);
  EXPECT_EQ(table.DATEPAID(paid), paid);
  table.TELLER("AB");
  table.Commit();
  EXPECT_DOUBLE_EQ(table.BILLAMT(), 12.5);
  EXPECT_EQ(table.FEECDE(), 7);
  EXPECT_EQ(table.DATEPAID(), paid);
  // Text is stored at the column's fixed width, so "AB" comes back padded with one blank.
  EXPECT_EQ(table.TELLER(), "AB ");
}

TEST_F(TypedProperties, ByNameConvertsToTheColumnType) {
  PARTNEW table(rt::Value(), false);
  struct Case {
    const char* column;
    rt::Value given;
    rt::Value expected;
  };
  const Case cases[] = {
      {"feecde", rt::Value(3.9), rt::Value(3)},      // float to integer, truncated
      {"BillAmt", rt::Value(5), rt::Value(5.0, 2)},  // integer to float
      {"Trn", rt::Value(), rt::Value(" ")},          // nil to the empty string (as stored)
      {"DATEPOST", rt::Value(), rt::Value(rt::Date())},
      {"TITLESRCH", rt::Value(1.25), rt::Value(1.25, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // Put returns the converted value, and Get must return the same value, so conversion happens
    // before storing. Column names match in any letter case ("feecde", "BillAmt").
    const rt::Value result = table.Put(c.column, c.given);
    EXPECT_EQ(result.type(), c.expected.type());
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(table.Get(c.column), c.expected);
  }
  EXPECT_EQ(table.Get("feecde").type(), rt::ValueType::Integer);
  EXPECT_EQ(table.Get("BILLAMT").decimals(), 2);

  // Values of an incompatible kind, a string for a date or numeric column or a number for a text
  // column, raise EG_DATATYPE instead of being converted. ADD_FAILURE catches a Put that returns
  // normally.
  for (const auto& [column, bad] :
       {std::pair{"DATEPAID", rt::Value("2024")}, std::pair{"BILLAMT", rt::Value("12")},
        std::pair{"TELLER", rt::Value(1)}}) {
    try {
      table.Put(column, bad);
      ADD_FAILURE() << column << " took a value of the wrong type";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.error().genCode, rt::EG_DATATYPE);
    }
  }
}

TEST_F(TypedProperties, GetFieldInfo) {
  PARTNEW table;
  expectFieldInfo(table.GetFieldInfoTITLESRCH(), "TITLESRCH", "Title", "PARTNEW_TITLE");
  expectFieldInfo(table.GetFieldInfoOLDKEY(), "OLDKEY", "Oldkey", "PARTNEW_OldKey");
  expectFieldInfo(table.GetFieldInfoINT5(), "INT5", "Int5", "PARTNEW_INT5");
  // Lookup by name ignores case, and the info returned carries the upper-case column name.
  expectFieldInfo(table.GetFieldInfo("datepost"), "DATEPOST", "Datepost", "PARTNEW_DatePost");
  EXPECT_NE(table.GetFieldInfoTRN(), table.GetFieldInfoTRN());  // a new array on every call

  // TITLESRCH is bound to the class that describes TITLE.
  const auto bound = table.DataField(table.FieldPos(rt::Value("TITLESRCH")));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->NameSym().name(), "TITLESRCH");
  EXPECT_EQ(bound->FieldSpec()->NameSym().name(), "TITLE");
}

// Typed column properties of TARLM, AUTOPAY and TMP.
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().TOTAL()), double>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().ACRES()), double>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().SCH_DIST()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().BILL_NO()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().BKRPTDTE()), rt::Date>);
static_assert(std::is_same_v<decltype(std::declval<TARLM&>().FILEKEY()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().BILL_AMT()), double>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().FEE_CDE()), int32_t>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().BILLNO()), int32_t>);
// The same column name can have different kinds in different tables: SCH_DIST is int32_t in TARLM
// but std::string in AUTOPAY.
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().TOTAL_TAX()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<AUTOPAY&>().SCH_DIST()), std::string>);
static_assert(std::is_same_v<decltype(std::declval<TMP&>().FLD()), std::string>);

class StagingTypedProperties : public TableFixture {};

TEST_F(StagingTypedProperties, DirectByNameAndFieldInfo) {
  // make writes one row into each staging table, so the reads below have known values: SWIS
  // "123456" in TARLM and BTH "1" in AUTOPAY.
  make(kTarlmSchema, kData, false, {}, {{{"SWIS", "123456"}}});
  make(kAutopaySchema, kData, false, {}, {{{"BTH", "1"}}});
  {
    TARLM table;
    ASSERT_TRUE(table.Status().empty());
    EXPECT_EQ(table.SWIS(), "123456");
    // 123456789012 lies beyond the int32_t range, so this checks that TOTAL keeps a 12-digit whole
    // number exactly as a double.
    EXPECT_DOUBLE_EQ(table.TOTAL(123456789012.0), 123456789012.0);
    EXPECT_EQ(table.SCH_DIST(654321), 654321);
    const rt::Date date = rt::Date::fromYmd(2023, 12, 31);
    EXPECT_EQ(table.BKRPTDTE(date), date);
    const rt::Value acres = table.Put("acres", 3);
    EXPECT_EQ(acres, rt::Value(3.0, 2));
    EXPECT_EQ(table.Put("Bill_No", 12.9), rt::Value(12));
    EXPECT_EQ(table.Put("SWIS", "AB").type(), rt::ValueType::String);
    table.Commit();
    EXPECT_DOUBLE_EQ(table.TOTAL(), 123456789012.0);
    EXPECT_DOUBLE_EQ(table.ACRES(), 3.0);
    EXPECT_EQ(table.BILL_NO(), 12);
    EXPECT_EQ(table.Get("bkrptdte"), rt::Value(date));
  }
  {
    AUTOPAY table(rt::Value(), false);
    ASSERT_TRUE(table.Status().empty());
    EXPECT_DOUBLE_EQ(table.BILL_AMT(99.5), 99.5);
    EXPECT_EQ(table.FEE_CDE(3), 3);
    // The text is padded to the column width: "100.00" plus 4 blanks makes 10 characters.
    EXPECT_EQ(table.Put("TOTAL_TAX", "100.00"), rt::Value("100.00    "));
    EXPECT_THROW(table.Put("TOTAL_TAX", 100), rt::RuntimeError);  // a text column
    EXPECT_EQ(table.Get("BILLNO").type(), rt::ValueType::Integer);
  }
  TMP closed;  // no "Tmp\" folder: GetFieldInfo needs no open table
  // A non-empty Status shows that the open failed; the field-info calls after it must still work
  // on the closed table.
  ASSERT_FALSE(closed.Status().empty());
  expectFieldInfo(closed.GetFieldInfoFLD(), "FLD", "Fld", "TMP_FLD");
  TARLM tarlm;
  expectFieldInfo(tarlm.GetFieldInfoPARTY_3RD(), "PARTY_3RD", "Party 3rd", "Tarlm_PARTY_3RD");
  expectFieldInfo(tarlm.GetFieldInfoBILL_NO(), "BILL_NO", "Bill No", "Tarlm_BILL_NO");
  EXPECT_NE(tarlm.GetFieldInfoBILL_NO(), tarlm.GetFieldInfoBILL_NO());
  AUTOPAY autopay;
  expectFieldInfo(autopay.GetFieldInfoTOTAL_TAX(), "TOTAL_TAX", "Total Tax", "AutoPay_TOTAL_TAX");
  expectFieldInfo(autopay.GetFieldInfo("bth"), "BTH", "Bth", "AutoPay_BTH");
  TARLMYR plain;
  EXPECT_THROW(plain.GetFieldInfo("FILEKEY"), rt::RuntimeError);  // plain tables have none
}

}  // namespace
}  // namespace tables
