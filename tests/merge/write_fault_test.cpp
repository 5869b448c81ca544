// A batch that the disk refuses stops the merge with a line naming the table and the reason;
// the table keeps the rows it had, and the passes before it keep theirs.

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/rt/paths.h"
#include "tests/merge/merge_rules.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/temp_root.h"

namespace test {
namespace {

namespace fs = std::filesystem;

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

// The data folder's sync fails after the first batch's journal is removed: that batch is
// written, so the merge goes on and ends merged, no pass stopped.
TEST_F(MergeRules, AFailureAfterABatchsCommitDoesNotStopTheMerge) {
  dbtest::FaultyStorage failing(dbtest::Call::SyncFolder, 2);  // the journal's, the removal's
  {
    dbtest::UseStorage use(failing);
    EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  }
  EXPECT_EQ(failing.failures(), 1);
  EXPECT_EQ(view.Results().find("Merge stopped"), std::string::npos) << view.Results();
}

// A folder in the place of one of the levies' journals: the merge stops with a line saying what
// stands where and to remove it, whatever step meets it, and never moves it; once it is gone,
// the merge goes on.
struct InTheWay {
  const char* folder;
  const char* file;  // a damaged journal planted beside it, or nullptr
};

void PrintTo(const InTheWay& planted, std::ostream* out) {
  *out << planted.folder;
}

class AFolderInAJournalsPlace : public MergeRules,
                                public ::testing::WithParamInterface<InTheWay> {};

TEST_P(AFolderInAJournalsPlace, TheLineSaysToRemoveIt) {
  const InTheWay& planted = GetParam();
  const fs::path folder = rt::hostPath(data + planted.folder);
  fs::create_directory(folder);
  if (planted.file) root.write(rt::hostPath(data + planted.file), std::string(40, 'J'));
  for (int run = 1; run <= 2; ++run) {
    view.Results(kSaved);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    EXPECT_TRUE(view.Results().ends_with(std::string("; remove ") + planted.folder +
                                         " from the data folder, then merge again"))
        << view.Results();
    EXPECT_NE(view.Results().find("A folder stands in the place of a journal"), std::string::npos)
        << view.Results();
    EXPECT_TRUE(fs::is_directory(folder));  // never moved
  }
  fs::remove(folder);
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  EXPECT_FALSE(fs::exists(rt::hostPath(data + "Taxes.jnl.kept")));
}

INSTANTIATE_TEST_SUITE_P(Names, AFolderInAJournalsPlace,
                         ::testing::Values(InTheWay{"Taxes.jnl.new", nullptr},
                                           InTheWay{"Taxes.jnl.settled", "Taxes.jnl"},
                                           InTheWay{"Taxes.jnl", "Taxes.jnl.kept"},
                                           InTheWay{"Taxes.jnl.kept", "Taxes.jnl.settled"}),
                         [](const auto& info) {
                           std::string name = info.param.folder;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace test
