// A batch that the disk refuses stops the merge with a line naming the table and the reason;
// the table keeps the rows it had, and the passes before it keep theirs.

#include "tests/merge/merge_rules.h"
#include "tests/platform/db/storage_faults.h"

namespace test {
namespace {

TEST_F(MergeRules, ABatchTheDiskRefusesStopsTheMergeNamingTheTable) {
  const std::vector<std::string> before = liveTable(kTaxes);
  {
    dbtest::FaultyStorage failing(dbtest::Call::Write, 1, "Taxes/Taxes.dbf");
    dbtest::UseStorage use(failing);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    EXPECT_EQ(failing.failures(), 1);
  }
  EXPECT_TRUE(view.Results().starts_with(kSaved +
                                         "\r\n   PartNew Merged\r\n   Partial Merged"
                                         "\r\n   Merge stopped: TAXES could not be written ("))
      << view.Results();
  EXPECT_NE(view.Results().find("Taxes.dbf)"), std::string::npos) << view.Results();
  EXPECT_EQ(liveTable(kTaxes), before);
}

}  // namespace
}  // namespace test
