/*
 * Tests COMPPLUS, the wrapper over the zip control. A default-constructed COMPPLUS has no control
 * and raises on Status, ZipFile and AboutBox. The control hosted by a BkUpCompPlus, built here
 * with only a plain window as parent, takes property reads and writes by name. It also runs the
 * check-then-extract sequence the merge uses on each archive.
 */
#include "transfer/comp_plus.h"

#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "tests/platform/ole/zip_test_archives.h"
#include "tests/transfer/back_up_fixture.h"
#include "transfer/bk_up_comp_plus.h"

namespace fs = std::filesystem;

namespace {

TEST(CompPlusTest, WithoutAControlEveryCallRaises) {
  transfer::COMPPLUS control;
  EXPECT_THROW(control.Status(), rt::RuntimeError);
  EXPECT_THROW(control.ZipFile("x.zip"), rt::RuntimeError);
  EXPECT_THROW(control.AboutBox(), rt::RuntimeError);
}

class HiddenHostTest : public ::testing::Test, public test::BackUpFixture {
 protected:
  test::PlainWindow mergeWindow;
};

// Property names match in any letter case, and a write through Put returns nil. Action is an
// enumeration, so the string "2" is refused even though it looks like a number.
TEST_F(HiddenHostTest, PropertiesByNameReachTheZipControl) {
  transfer::BkUpCompPlus host(&mergeWindow);
  auto& zip = host.ZipControl();
  zip.Put("zipfile", "C:\\a.zip");
  EXPECT_EQ(zip.ZipFile(), rt::Value("C:\\a.zip"));
  EXPECT_EQ(zip.Get("READONLY"), rt::Value(false));  // the control's, not a base class's
  EXPECT_EQ(zip.Get("Method_"), rt::Value(0));
  EXPECT_TRUE(zip.Put("Status", 3).isNil());  // a write returns nothing
  EXPECT_EQ(zip.Status(), rt::Value(3));
  EXPECT_THROW(zip.Get("NoSuchProperty"), rt::RuntimeError);
  EXPECT_THROW(zip.Action("2"), rt::RuntimeError);  // an enumeration takes an integer
  EXPECT_TRUE(zip.AboutBox().isNil());
}

// The merge window's road: check each archive, extract only when the check passes.
TEST_F(HiddenHostTest, ChecksAndExtractsArchivesForTheMerge) {
  auto merge = root.drive('c') / "Taxes" / "Merge";
  fs::create_directories(merge / "Tmp");
  test::Members tables;
  for (const char* name :
       {"Dave.Dbf", "DaveYr.Dbf", "Exmpt.Dbf", "Taxes.Dbf", "Partial.Dbf", "PartNew.Dbf"})
    tables.emplace_back(name, std::string("rows of ") + name);
  test::writeArchive(merge / "Good.zip", tables);
  root.write(merge / "Bad.zip", "<html>not found</html>");

  transfer::BkUpCompPlus host(&mergeWindow);
  auto& zip = host.ZipControl();
  std::vector<int> statuses;
  // Bad.zip holds HTML text and fails the check with a non-zero Status, so it is never extracted.
  // Good.zip passes and is extracted. Setting ZipActionNone after each archive resets the control
  // before the next one.
  for (const char* archive : {"Bad.zip", "Good.zip"}) {
    zip.ZipFile(std::string("C:\\Taxes\\Merge\\") + archive);
    zip.DestPath("C:\\Taxes\\Merge\\Tmp\\");
    zip.FileSpec("*.dbf");
    zip.Action(transfer::ZipActionCheck);
    statuses.push_back(zip.Status().integer());
    if (statuses.back() == 0) zip.Action(transfer::ZipActionExtract);
    zip.Action(transfer::ZipActionNone);
  }
  EXPECT_NE(statuses[0], 0);
  EXPECT_EQ(statuses[1], 0);
  for (const auto& [name, content] : tables)
    EXPECT_EQ(test::readFile(merge / "Tmp" / name), content);
  // Exactly six files in Tmp shows that nothing came from Bad.zip.
  EXPECT_EQ(std::distance(fs::directory_iterator(merge / "Tmp"), fs::directory_iterator()), 6);
}

}  // namespace
