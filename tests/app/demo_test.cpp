/*
 * Tests that demo::SetUp builds a demo around the program under a temporary root and points the
 * program at it. The Windows-style paths the program uses are checked on disk through
 * rt::hostPath. The tests cover the settings and tables SetUp leaves, merging the town archives
 * from the FTP folder into the live tables, a second SetUp putting back what was changed, and a
 * refusal when the folder holds other files. The fixture calls demo::useLayout before any test
 * runs SetUp.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/setup_window.h"
#include "merge/engine.h"
#include "platform/db/servers/db_server.h"
#include "platform/ole/zip_archive.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "scripts/demo/demo_setup.h"
#include "tables/core/data_location.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_root.h"

namespace {
namespace fs = std::filesystem;

class DemoTest : public ::testing::Test {
 protected:
  DemoTest() {
    layout.root = root.path() / "demo";
    settings.password = "demo-secret";
    settings.today = rt::Date::fromYmd(2026, 3, 15);
    // The text is a marker; the first test expects the same text in the program folder's copy.
    settings.zabftpMdf = root.write(root.path() / "Zabftp.MDF", "stored control");
    demo::useLayout(layout);
  }

  // Counts a table's records, so merges can be judged by how the row counts change.
  static int rows(const std::string& file) { return db::DbServer(file, true, true).RecCount(); }

  test::TempRoot root;
  demo::Layout layout;
  demo::Settings settings;
};

TEST_F(DemoTest, SettingsPointTheProgramAtTheDemo) {
  demo::SetUp(layout, settings);
  EXPECT_EQ(tables::GetDaveDbfPath(), "C:\\Taxes\\");
  EXPECT_EQ(tables::GetDaveDriver(), "DBFNTX");
  const std::string ini = app::TaxIniPath();
  EXPECT_EQ(rt::GetPrivateProfileString("Owner", "TownName", "", ini), "Middleton");
  EXPECT_EQ(rt::GetPrivateProfileString("Owner", "UserName", "", ini), "demo");
  EXPECT_EQ(rt::GetPrivateProfileString("Defaults", "IP", "", ini), "127.0.0.1");
  // The stored password starts with "enc:", yet readPassword gives back the plain one from
  // settings.
  EXPECT_EQ(rt::GetPrivateProfileString("Owner", "PassWord", "", ini).rfind("enc:", 0), 0u);
  EXPECT_EQ(app::readPassword(ini), "demo-secret");
  EXPECT_EQ(test::readFile(layout.programDir() / "Zabftp.MDF"), "stored control");
  for (const char* folder : {"C:\\Taxes\\DnLoad", "C:\\Taxes\\Merge"})
    EXPECT_TRUE(fs::is_directory(rt::hostPath(folder))) << folder;
  // The back-up finds every table it packs.
  for (const char* table :
       {"Dave.Dbf", "DaveYr.Dbf", "Exmpt.Dbf", "Taxes.Dbf", "Partial.Dbf", "PartNew.Dbf"})
    EXPECT_TRUE(fs::exists(rt::hostPath(std::string("C:\\Taxes\\") + table))) << table;
}

// Each archive checks, extracts and merges, bringing its current-year bills and the parcels
// that the home tables lack.
TEST_F(DemoTest, TownArchivesMergeIntoTheLiveTables) {
  demo::SetUp(layout, settings);
  struct Expected {
    const char* archive;
    int parcels, bills;
  };
  const Expected expected[] = {{"Easton.zip", 7, 13}, {"Weston.zip", 9, 15}};
  const std::string work = "C:\\Taxes\\Merge\\Tmp\\";
  // Counts before any merge. The archives merge in order into the same tables, so the expected
  // counts add up: 6 parcels become 7 after Easton and 9 after Weston, and 10 bills become 13,
  // then 15.
  EXPECT_EQ(rows("C:\\Taxes\\Dave.DBF"), 6);
  EXPECT_EQ(rows("C:\\Taxes\\arlmyr.dbf"), 10);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.archive);
    const fs::path archive = layout.ftpRoot() / "Vorna" / e.archive;
    ASSERT_EQ(ole::checkArchive(archive), ole::ZipStatus::Ok);
    // Emptying the work folder keeps one archive's tables from being merged again with the next.
    fs::remove_all(rt::hostPath(work));
    fs::create_directories(rt::hostPath(work));
    const std::string pattern = "*.dbf";
    ASSERT_EQ(ole::extractFiles(archive, {&pattern, 1}, rt::hostPath(work)), ole::ZipStatus::Ok);
    merge::TextMergeView view;
    merge::MergeEngine engine(view, work);
    // The merge takes the demo's date as today, which decides which bills count as current-year.
    test::FixedClock clock([this] { return settings.today; });
    EXPECT_EQ(engine.DoMerge(), merge::MergeOutcome::Merged) << view.Results();
    EXPECT_EQ(rows("C:\\Taxes\\Dave.DBF"), e.parcels);
    EXPECT_EQ(rows("C:\\Taxes\\arlmyr.dbf"), e.bills);
  }
}

TEST_F(DemoTest, SetUpAgainResetsTheDemo) {
  demo::SetUp(layout, settings);
  // Dirties the demo: a downloaded copy in Merge and a town archive gone from the FTP folder.
  root.write(rt::hostPath("C:\\Taxes\\Merge\\Easton.zip"), "downloaded");
  fs::remove(layout.ftpRoot() / "Vorna" / "Weston.zip");
  demo::SetUp(layout, settings);
  EXPECT_FALSE(fs::exists(rt::hostPath("C:\\Taxes\\Merge\\Easton.zip")));
  EXPECT_TRUE(fs::exists(layout.ftpRoot() / "Vorna" / "Weston.zip"));
  EXPECT_EQ(app::readPassword(app::TaxIniPath()), "demo-secret");
}

TEST_F(DemoTest, RefusesAFolderThatIsNotADemo) {
  const fs::path mine = root.write(layout.root / "notes.txt", "keep");
  EXPECT_THROW(demo::SetUp(layout, settings), std::exception);
  // A refused SetUp leaves the user's file as it was and makes no program folder.
  EXPECT_EQ(test::readFile(mine), "keep");
  EXPECT_FALSE(fs::exists(layout.programDir()));
}

}  // namespace
