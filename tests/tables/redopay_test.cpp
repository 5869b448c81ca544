// REDOPAY against PAYMENT: the saved payment table in "SavePayment\" under any file name, with
// the payment table's columns, label and index files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"
#include "tables/payments/payment.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

constexpr const char* kSaved = "C:\\Taxes\\SavePayment\\";

class Redopay : public TableFixture {
 protected:
  Redopay() {
    make(kPaymentSchema, kData, true, {}, "FILEKEY", {"LIV"});
    make(kPaymentSchema, kSaved, true, {}, "FILEKEY", {"SV2", "SV1"});
    make(kPaymentSchema, kSaved, false, "Old.dbf", "FILEKEY", {"OL2", "OL1"});
    make(kPaymentSchema, "C:\\Work\\", false, "Old.dbf", "FILEKEY", {"WRK"});
  }
  static std::string key(TableServer& table) { return rt::Trim(table.Get("FILEKEY").string()); }
};

TEST_F(Redopay, OpensTheSavedTableUnderAnyFileName) {
  struct Case {
    const char* cDBF;  // nullptr: none
    const char* cName;
    const char* file;  // in the subfolder; nullptr: the open fails
    const char* first;
  };
  const Case cases[] = {
      {nullptr, "Payment.dbf", "Payment.dbf", "SV1"},  // in ARPYMT order
      {"Old.dbf", "Old.dbf", "Old.dbf", "OL1"},
      {"C:\\Elsewhere\\Old.dbf", "C:\\Elsewhere\\Old.dbf", "Old.dbf", "OL1"},
      {"\\\\srv\\share\\Old.dbf", "\\\\srv\\share\\Old.dbf", "Old.dbf", "OL1"},
      {"", "", nullptr, nullptr},
  };
  enter("C:\\Work");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cDBF ? c.cDBF : "no name");
    REDOPAY saved(c.cDBF ? rt::Value(c.cDBF) : rt::Value(), rt::Value(), rt::Value(), "AXDBFNTX");
    EXPECT_EQ(saved.Members().cDBFPath, kSaved);
    EXPECT_EQ(saved.Members().cName, c.cName);
    EXPECT_EQ(saved.className(), "REDOPAY");
    EXPECT_EQ(saved.HyperLabel().NameSym().name(), "PAYMENT");
    EXPECT_EQ(saved.HyperLabel().HelpContext(), "Payment");
    if (!c.file) {
      EXPECT_FALSE(saved.Status().empty());
      EXPECT_EQ(saved.FCount(), 0);
      continue;
    }
    ASSERT_TRUE(saved.Status().empty()) << saved.Status().Caption();
    EXPECT_EQ(saved.Driver(), "DBFNTX");
    EXPECT_EQ(rt::windowsPath(saved.FileName()), std::string(kSaved) + c.file);
    EXPECT_EQ(saved.OrderCount(), 2);  // the subfolder's index files, whatever the table
    EXPECT_EQ(saved.IndexOrd(), 1);
    EXPECT_EQ(key(saved), c.first);
    ASSERT_EQ(saved.IndexList().size(), 2u);
    EXPECT_EQ(saved.IndexList()[1].file, "Artid.ntx");
    EXPECT_EQ(saved.IndexList()[1].folder, kSaved);
    EXPECT_EQ(saved.DataField(1)->FieldSpec()->HyperLabel().HelpContext(), "Payment_FILEKEY");
  }

  // An index of the subfolder that does not fit the named table is an error, not a wrong row.
  make(kPaymentSchema, kSaved, false, "Short.dbf", "FILEKEY", {"S"});
  REDOPAY shorter("Short.dbf");
  EXPECT_THROW(key(shorter), rt::RuntimeError);

  // The payment table itself takes a bare name from the current folder.
  PAYMENT payment("Old.dbf");
  EXPECT_EQ(payment.Members().cDBFPath, "C:\\Work\\");
  EXPECT_EQ(key(payment), "WRK");
  PAYMENT live;
  EXPECT_EQ(key(live), "LIV");
}

TEST_F(Redopay, FollowsTheConfiguredDataFolderAndDriver) {
  make(kPaymentSchema, "D:\\Data\\SavePayment\\", false, {}, "FILEKEY", {"D"});
  settings("D:\\Data\\", "AXDBFNTX");
  REDOPAY saved;
  EXPECT_TRUE(saved.Status().empty()) << saved.Status().Caption();
  EXPECT_EQ(saved.Members().cDBFPath, "D:\\Data\\SavePayment\\");
  EXPECT_EQ(saved.Driver(), "AXDBFNTX");
  EXPECT_EQ(saved.OrderCount(), 0);
  EXPECT_EQ(key(saved), "D");
  REDOPAY again;  // a second server on the same file, one subfolder deep as well
  EXPECT_EQ(again.Members().cDBFPath, "D:\\Data\\SavePayment\\");

  settings("D:\\Missing\\", "DBFNTX");
  REDOPAY missing;
  EXPECT_FALSE(missing.Status().empty());
  EXPECT_EQ(missing.HyperLabel().Caption(), "Payment");
}

// With only the teller index beside the table, it is order 1.
TEST_F(Redopay, PaymentWithOnlyTheTellerIndex) {
  make(kPaymentSchema, "C:\\Part\\", true, {}, "TELLER", {"B", "A"});
  std::filesystem::remove(rt::hostPath("C:\\Part\\Arpymt.ntx"));
  PAYMENT payment("C:\\Part\\Payment.dbf");
  EXPECT_EQ(payment.OrderCount(), 1);
  EXPECT_EQ(payment.IndexOrd(), 1);
  EXPECT_EQ(payment.IndexKey(), "teller+substr(filekey,27,6)+substr(filekey,1,26)");
  EXPECT_EQ(payment.Get("TELLER").string(), "A  ");
}

}  // namespace
}  // namespace tables
