#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rt/dates.h"
#include "platform/rt/paths.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/peer_process.h"

namespace test {
namespace {

// The output of a command line and its exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return {output, pclose(pipe)};
}

TEST_F(MergeFixture, TheCommandPrintsTheResultsAndTheRowsOfEachPass) {
  const int year = rt::Today().year();
  const std::string parcel = parcelKey(1);
  addCopy(kArlmyr, {{"FILEKEY", parcel}, {"TAXYR", std::to_string(year)}, {"DESCCODE", "01"}});
  for (double amount : {1.0, 2.0})
    addCopy(kTaxes, {{"FILEKEY", billKey(1, std::to_string(year))}, {"TAXAMT", amount}});
  const auto [output, status] =
      run(std::string(TAXSYNC_BINARY_DIR) + "/tools/merge/taxsync-merge '" +
          rt::hostPath(work).string() + "' '" + rt::hostPath(data).string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_TRUE(output.starts_with("Results :   File Merged\n\nRows written per pass:\n")) << output;
  for (const char* line : {"  PartNew         0 appended        0 updated\n",
                           "  Taxes           2 appended        0 updated\n",
                           "  DaveYr          1 appended        0 updated\n",
                           "  Dave            0 appended        0 updated\n"})
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
}

// Another program that has a live table open exclusive (a pack, a reindex) stops the merge
// before it writes anything.
TEST_F(MergeFixture, AnotherProgramsExclusiveOpenStopsTheMerge) {
  addCopy(kTaxes, {{"FILEKEY", billKey(1, std::to_string(rt::Today().year()))}, {"TAXAMT", 1.0}});
  std::vector<std::vector<std::string>> before;
  for (Exchange table : {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew})
    before.push_back(liveTable(table));
  Peer pack;
  ASSERT_EQ(pack.run("open " + rt::hostPath(liveFile(kTaxes)).string() + " exclusive"), "ok");
  const auto [output, status] =
      run(std::string(TAXSYNC_BINARY_DIR) + "/tools/merge/taxsync-merge '" +
          rt::hostPath(work).string() + "' '" + rt::hostPath(data).string() + "'");
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("Merge stopped: the live table TAXES did not open ("), std::string::npos)
      << output;
  EXPECT_EQ(output.find("File Merged"), std::string::npos) << output;
  std::vector<std::vector<std::string>> after;
  for (Exchange table : {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew})
    after.push_back(liveTable(table));
  EXPECT_EQ(after, before);
}

TEST(MergeCommand, WithoutItsTwoFoldersItSaysHowToCallIt) {
  const auto [output, status] =
      run(std::string(TAXSYNC_BINARY_DIR) + "/tools/merge/taxsync-merge 2>&1");
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(output, "usage: taxsync-merge <work folder> <data folder>\n");
}

}  // namespace
}  // namespace test
