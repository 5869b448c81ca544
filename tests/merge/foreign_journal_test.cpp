// Journals beside the live tables that no batch of the merge left: one naming another table's
// index, one of any size. None is applied, none stops every later merge, and no merge ends
// without its results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rt/paths.h"
#include "tests/merge/merge_rules.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/temp_root.h"

namespace test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A whole journal of EXMPT naming the levies' index, as a batch cut short leaves one: the merge
// never applies it, stops saying what to remove, and once the clerk has removed that, merges.
TEST_F(MergeRules, AJournalNamingAnotherTablesIndexIsRemovedByTheClerkNeverApplied) {
  const fs::path folder = rt::hostPath(data);
  const std::string levyIndex = readFile(folder / "Taxdtail.ntx");
  ASSERT_GE(levyIndex.size(), 2048u);
  const std::string exemptions(schema(kExmpt).fileName);
  writeFile(folder / fs::path(exemptions).replace_extension(".jnl"),
            dbtest::journalNaming(exemptions, fs::file_size(folder / exemptions), "Taxdtail.ntx",
                                  levyIndex, 'Z'));
  EXPECT_EQ(merge(), MergeOutcome::Stopped);
  const std::string kept = fs::path(exemptions).replace_extension(".jnl.kept").string();
  const std::string results = view.Results();
  EXPECT_TRUE(results.ends_with("; remove " + kept + " from the data folder, then merge again"))
      << results;
  EXPECT_EQ(readFile(folder / "Taxdtail.ntx"), levyIndex);
  fs::remove(folder / kept);
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  expectMergedTables();
}

// A sparse journal of 1 TiB beginning as a journal does, beside the levies (as the journal, or
// as the kept one): the merge sets it aside unread, settles the levies and merges.
TEST_F(MergeRules, AJournalOfATebibyteIsSetAsideUnreadAndTheMergeRuns) {
  const fs::path folder = rt::hostPath(data);
  for (const char* name : {"Taxes.jnl", "Taxes.jnl.kept"}) {
    SCOPED_TRACE(name);
    writeFile(folder / name, "TSJ3");
    fs::resize_file(folder / name, uint64_t{1} << 40);
    view.Results(kSaved);
    EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
    EXPECT_FALSE(fs::exists(folder / "Taxes.jnl"));
    EXPECT_FALSE(fs::exists(folder / "Taxes.jnl.kept"));
    EXPECT_EQ(fs::file_size(folder / "Taxes.jnl.settled"), uint64_t{1} << 40);
    fs::remove(folder / "Taxes.jnl.settled");
  }
  expectMergedTables();
}

}  // namespace
}  // namespace test
