// The wrapper hands on the zip control's error: the merge can name the member that did not
// extract, beside the Status number it has always read.

#include <gtest/gtest.h>

#include "platform/ole/zip_archive.h"
#include "tests/platform/ole/zip_test_archives.h"
#include "tests/transfer/back_up_fixture.h"
#include "transfer/bk_up_comp_plus.h"

namespace fs = std::filesystem;

namespace {

class CompPlusErrorTest : public ::testing::Test, public test::BackUpFixture {
 protected:
  test::PlainWindow mergeWindow;
};

TEST_F(CompPlusErrorTest, TheLastErrorNamesTheMemberThatFailed) {
  EXPECT_THROW(transfer::COMPPLUS().LastError(), rt::RuntimeError);  // no control yet

  auto merge = root.drive('c') / "Taxes" / "Merge";
  fs::create_directories(merge / "Tmp");
  test::writeDeclaredArchive(merge / "Town.zip",
                             {{"Taxes.Dbf", "taxes", 5}, {"Dave.Dbf", std::string(9000, 'd'), 9}});
  transfer::BkUpCompPlus host(&mergeWindow);
  auto& zip = host.ZipControl();
  zip.ZipFile("C:\\Taxes\\Merge\\Town.zip");
  zip.DestPath("C:\\Taxes\\Merge\\Tmp\\");
  zip.FileSpec("*.dbf");
  zip.Action(transfer::ZipActionExtract);
  EXPECT_EQ(zip.Status().integer(), static_cast<int>(ole::ZipStatus::BadMember));
  EXPECT_EQ(zip.LastError().subSystem, "ZIP");
  EXPECT_EQ(zip.LastError().subCode, zip.Status().integer());
  EXPECT_EQ(zip.LastError().fileName, "Dave.Dbf");
  EXPECT_TRUE(fs::is_empty(merge / "Tmp"));

  zip.Action(transfer::ZipActionNone);
  EXPECT_EQ(zip.Status().integer(), 0);
  EXPECT_EQ(zip.LastError().genCode, 0);
}

}  // namespace
