// The tables whose open departs from the family's: PROPCLAS's file-name-only open, AUTOPAY's
// given name and index named after its file, TAXUSER in the program folder, TMP in "Tmp\".
// (REDOPAY's is in redopay_test.cpp.)

#include <gtest/gtest.h>

#include <string>

#include "platform/rt/strings.h"
#include "tables/reference/propclas.h"
#include "tables/reference/taxuser.h"
#include "tables/staging/autopay.h"
#include "tables/staging/tmp.h"
#include "tests/tables/table_fixture.h"

namespace tables {
namespace {

// The fixture adds nothing; make, enter, settings and the folder constants come from TableFixture.
class OwnOpen : public TableFixture {};

// A file name given to PROPCLAS only names the file: the table and its index are always
// the data folder's.
TEST_F(OwnOpen, PropclasOpensTheGivenNameInTheDataFolder) {
  // The rows are stored as ACODE 2 then 1, so reading 1 first shows that the index order is in
  // control, and reading 2 later shows file order once the index is gone.
  make(kPropclasSchema, kData, true, {}, {{{"ACODE", 2}}, {{"ACODE", 1}}});
  // This copy has no index, so the order seen below must come from the data folder's Classcde.ntx.
  make(kPropclasSchema, kData, false, "Other.dbf", {{{"ACODE", 9}}, {{"ACODE", 8}}});
  // This indexed copy in the current folder must never be reached by any of the given names.
  make(kPropclasSchema, "C:\\Work\\", true, "Other.dbf");
  enter("C:\\Work");
  {
    PROPCLAS table;
    EXPECT_TRUE(table.Status().empty());
    EXPECT_EQ(table.IndexOrd(), 1);
    EXPECT_EQ(table.Get("ACODE").integer(), 1);
  }
  // A full path elsewhere, a bare name and a drive-relative name all lead to C:\Taxes\Other.dbf;
  // RecCount 2 confirms it is that copy, while cName keeps the text as given.
  for (const char* given : {"C:\\Elsewhere\\Other.dbf", "Other.dbf", "D:Other.dbf"}) {
    SCOPED_TRACE(given);
    PROPCLAS table(given);
    EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
    EXPECT_EQ(table.Members().cName, given);
    EXPECT_EQ(table.Members().cDBFPath, kData);
    EXPECT_EQ(rt::windowsPath(table.FileName()), "C:\\Taxes\\Other.dbf");
    EXPECT_EQ(table.RecCount(), 2);
    EXPECT_EQ(table.IndexOrd(), 1);  // the data folder's Classcde.ntx, keyed on another table
  }
  {
    // An argument that is not a string falls back to the default name.
    PROPCLAS table(1);  // not a name
    EXPECT_EQ(table.Members().cName, "Propclas.dbf");
    EXPECT_TRUE(table.Status().empty());
  }
  {
    // An empty string is kept as the name, the open fails, and no fields are bound.
    PROPCLAS table("");
    EXPECT_EQ(table.Members().cName, "");
    EXPECT_FALSE(table.Status().empty());
    EXPECT_EQ(table.FCount(), 0);
  }
  std::filesystem::remove(rt::hostPath("C:\\Taxes\\Classcde.ntx"));
  PROPCLAS unindexed;
  EXPECT_TRUE(unindexed.Status().empty());
  EXPECT_EQ(unindexed.OrderCount(), 0);
  EXPECT_EQ(unindexed.Get("ACODE").integer(), 2);
}

TEST_F(OwnOpen, AutopayTakesTheGivenNameAndNamesItsIndexAfterIt) {
  // Only the data folder's default table and the two C:\Work tables made with true have index
  // files; June.dbf and the share copy have none, which gives the 0 in the orders column.
  make(kAutopaySchema, kData, true);
  make(kAutopaySchema, kData, true, "May.dbf");
  make(kAutopaySchema, "C:\\Work\\", true, "May.dbf");
  make(kAutopaySchema, "C:\\Work\\", false, "June.dbf");
  {
    AUTOPAY table;
    EXPECT_TRUE(table.Status().empty());
    EXPECT_EQ(table.IndexOrd(), 1);
    // With the default name "200100020.dbf", the index file is that name plus ".NTX", its tag is
    // the name itself, and the key is "Bth".
    const auto indexes = table.IndexList();
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].file, "200100020.dbf.NTX");
    EXPECT_EQ(indexes[0].folder, kData);
    EXPECT_EQ(indexes[0].orders.at(0).tag, "200100020.dbf");
    EXPECT_EQ(indexes[0].orders.at(0).key, "Bth");
  }
  struct Case {
    const char* cDBF;
    const char* current;
    const char* path;
    const char* cName;
    int orders;
  };
  // cName is always the bare file name, the folder comes from the given path or else the current
  // folder, and orders is 1 only where that folder holds the index.
  const Case cases[] = {
      {"May.dbf", "C:\\Taxes", kData, "May.dbf", 1},  // the data folder's own: same file
      {"May.dbf", "C:\\Work", "C:\\Work\\", "May.dbf", 1},
      {"June.dbf", "C:\\Work", "C:\\Work\\", "June.dbf", 0},
      {"", "C:\\Taxes", kData, "200100020.dbf", 1},  // empty: the default name, bare
      {"C:\\Taxes\\200100020.dbf", "C:\\", kData, "200100020.dbf", 1},
      {"\\\\srv\\share\\May.dbf", "C:\\", "\\\\srv\\share\\", "May.dbf", 0},
  };
  make(kAutopaySchema, "\\\\srv\\share\\", false, "May.dbf");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cDBF) + " in " + c.current);
    enter(c.current);
    AUTOPAY table(c.cDBF);
    EXPECT_TRUE(table.Status().empty()) << table.Status().Caption();
    EXPECT_EQ(table.Members().cDBFPath, c.path);
    EXPECT_EQ(table.Members().cName, c.cName);
    EXPECT_EQ(table.IndexOrd(), c.orders);
    // The index is listed under the table's name and folder even when its file is missing and no
    // order is open.
    EXPECT_EQ(table.IndexList().at(0).file, std::string(c.cName) + ".NTX");
    EXPECT_EQ(table.IndexList().at(0).folder, c.path);
  }
  rt::SetExclusive(true);  // AUTOPAY's own default, shared, wins over the switch
  AUTOPAY table;
  // Shared even though the exclusive switch was set.
  EXPECT_TRUE(table.Shared());
}

TEST_F(OwnOpen, TaxuserStaysInTheProgramFolder) {
  // The settings name the AXDBFNTX driver, yet the table below reports DBFNTX, and the table is
  // opened from the program folder, not from the data folder.
  settings("C:\\Taxes\\", "AXDBFNTX");
  EXPECT_EQ(rt::WorkDir(), kProgramFolder);
  make(kTaxuserSchema, kProgramFolder, true, {}, {{{"FLD1", "B"}}, {{"FLD1", "A"}}});
  make(kTaxuserSchema, kData, true, {}, {{{"FLD1", "data"}}});
  make(kTaxuserSchema, "C:\\Users\\", true, {}, {{{"FLD1", "other"}}});
  {
    TAXUSER table(rt::Value(), rt::Value(), rt::Value(), "AXDBFNTX");
    ASSERT_TRUE(table.Status().empty());
    EXPECT_EQ(table.Driver(), "DBFNTX");
    EXPECT_EQ(table.Members().cDBFPath, kProgramFolder);
    EXPECT_EQ(table.IndexOrd(), 1);
    // The rows are stored as B then A, so "A" first shows that index order 1 is in control.
    EXPECT_EQ(rt::Trim(table.Get("FLD1").string()), "A");
  }
  // A given path changes the table's folder, and the data then comes from C:\Users.
  TAXUSER other("C:\\Users\\taxuser.dbf");
  EXPECT_EQ(other.Members().cDBFPath, "C:\\Users\\");
  EXPECT_EQ(other.IndexOrd(), 1);
  EXPECT_EQ(rt::Trim(other.Get("FLD1").string()), "other");
  EXPECT_EQ(other.IndexList().at(0).folder, kProgramFolder);  // listed, but the table's folder is used
}

TEST_F(OwnOpen, TmpOpensInTheDataFoldersTmpSubfolder) {
  make(kTmpSchema, "C:\\Taxes\\Merge\\Tmp\\", false);
  {
    TMP table;
    EXPECT_FALSE(table.Status().empty());  // not the merge's work folder
    EXPECT_EQ(table.Members().cDBFPath, "C:\\Taxes\\Tmp\\");
    EXPECT_EQ(table.FCount(), 0);
  }
  make(kTmpSchema, "C:\\Taxes\\Tmp\\", false, {}, {{{"FLD", "first"}}});
  TMP table;
  ASSERT_TRUE(table.Status().empty());
  EXPECT_EQ(rt::windowsPath(table.FileName()), "C:\\Taxes\\Tmp\\TMP.DBF");
  EXPECT_EQ(rt::Trim(table.FLD()), "first");
}

}  // namespace
}  // namespace tables
