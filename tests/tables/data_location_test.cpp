// The data-folder and driver lookup: defaults, caching, and the mended final separator.

#include "tables/core/data_location.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_root.h"

namespace tables {
namespace {

// Each test starts from a fresh temporary root and no cached location, so results depend only on
// the settings file that test writes.
class DataLocation : public ::testing::Test {
 protected:
  // Reset before and after each test because the lookups cache what they read; a value kept from
  // one test would leak into the next.
  void SetUp() override { ResetDataLocation(); }
  void TearDown() override { ResetDataLocation(); }
  // Writes Dulex.ini in the temporary C: drive's Windows folder with CRLF line ends: [Directories]
  // TaxData gives the folder and [DataDrivers] TaxData gives the driver.
  void writeSettings(const std::string& folder, const std::string& driver) {
    root.write(
        root.drive('c') / "Windows" / "Dulex.ini",
        "[Directories]\r\nTaxData=" + folder + "\r\n[DataDrivers]\r\nTaxData=" + driver + "\r\n");
  }
  test::TempRoot root;
};

TEST_F(DataLocation, DefaultsWithoutSettingsFile) {
  EXPECT_EQ(GetDaveDbfPath(), "C:\\Taxes\\");
  EXPECT_EQ(GetDaveDriver(), "DBFNTX");
}

TEST_F(DataLocation, ValuesAreReadOnceAndKept) {
  writeSettings("D:\\Data\\", "AXDBFNTX");
  EXPECT_EQ(GetDaveDbfPath(), "D:\\Data\\");
  EXPECT_EQ(GetDaveDriver(), "AXDBFNTX");
  // The second file is never read, because non-empty values are kept after the first lookup.
  writeSettings("E:\\Other\\", "DBFNTX");
  EXPECT_EQ(GetDaveDbfPath(), "D:\\Data\\");
  EXPECT_EQ(GetDaveDriver(), "AXDBFNTX");
}

TEST_F(DataLocation, EmptyValueIsReadAgain) {
  // Empty values are not kept, so the later write is read on the next call.
  writeSettings("", "");
  EXPECT_EQ(GetDaveDbfPath(), "");
  EXPECT_EQ(GetDaveDriver(), "");
  writeSettings("D:\\Data\\", "axdbfntx");
  EXPECT_EQ(GetDaveDbfPath(), "D:\\Data\\");
  EXPECT_EQ(GetDaveDriver(), "axdbfntx");  // returned as read; the tables compare exactly
}

TEST_F(DataLocation, FolderGetsItsSeparatorAndLosesBlanks) {
  for (const auto& [setting, expected] :
       {std::pair{"D:\\Data", "D:\\Data\\"}, std::pair{"  D:\\Data  ", "D:\\Data\\"},
        std::pair{"/srv/taxes/", "/srv/taxes/"}, std::pair{" C:/Taxes ", "C:/Taxes\\"}}) {
    // The reset is needed on each pass, because otherwise the first folder read would be kept for
    // all four settings.
    ResetDataLocation();
    writeSettings(setting, "DBFNTX");
    // For example, " C:/Taxes " is trimmed to "C:/Taxes" and, since it ends in no separator, gains
    // "\\"; "/srv/taxes/" already ends in '/' and comes back unchanged.
    EXPECT_EQ(GetDaveDbfPath(), expected) << setting;
  }
}

}  // namespace
}  // namespace tables
