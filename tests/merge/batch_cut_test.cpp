// One of the merge's batches cut: the merge killed inside its commit, or a file cut short by
// another program before the commit; then what another program does before the next merge.
// No row is lost or written twice, no other program's change is cut away, every index holds
// each row once, and no merge reports "File Merged" over a table cut short.

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/db/write_path/storage.h"
#include "platform/rt/paths.h"
#include "tests/merge/merge_fixture.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/db/index_check.h"
#include "tests/support/peer_process.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// A pass hands its batch on after about 50 ms: on a slower machine (the sanitizer build) its first
// commit may hold fewer rows, and so fewer calls, than when it was counted; a call past its end
// is not reached then, and that instant is passed over.
class BatchCut : public MergeFixture {
 protected:
  // Live parcels [0, n) with a bill and a levy each; the archive's [n / 2, 3n / 2): half known,
  // half new, each with a bill and three levies (with `levies`; else parcels alone).
  void fill(int n, bool levies) {
    std::array<std::vector<Row>, 3> rows;  // parcels, bills, levies
    auto add = [&](int p, std::initializer_list<double> amounts) {
      rows[0].push_back(parcel(p));
      if (!levies) return;
      rows[1].push_back({{"FILEKEY", parcelKey(p)}, {"TAXYR", "2015"}, {"DESCCODE", "01"}});
      for (double amount : amounts)
        rows[2].push_back({{"FILEKEY", billKey(p, "2015")}, {"TAXAMT", amount}});
    };
    for (int p = 0; p < n; ++p) add(p, {5.0});
    for (size_t t = 0; t < rows.size(); ++t) addLive(kTables[t], rows[t]), rows[t].clear();
    for (int p = n / 2; p < 3 * n / 2; ++p) add(p, {10.0, 11.0, 12.0});
    for (size_t t = 0; t < rows.size(); ++t) addCopy(kTables[t], rows[t]);
    fs::create_directories(kept());
    for (const fs::directory_entry& file : fs::directory_iterator(live()))
      if (file.is_regular_file()) fs::copy_file(file, kept() / file.path().filename());
  }
  static constexpr Exchange kTables[] = {kDave, kArlmyr, kTaxes};

  static Row parcel(int p) {
    return {{"SWIS", "123456"},
            {"SBLKEY", "P" + std::to_string(p)},
            {"FILEKEY", parcelKey(p)},
            {"OWN1", "OWNER " + std::to_string(p)}};
  }

  fs::path live() const { return rt::hostPath(data); }
  fs::path kept() const { return root.drive('c') / "Kept"; }
  fs::path live(const std::string& file) const { return rt::hostPath(data + file); }

  // The live tables as before the merge; whatever a merge left beside them goes.
  void putBack() const {
    for (const fs::directory_entry& file : fs::directory_iterator(live()))
      if (!file.is_directory()) fs::remove(file);
    for (const fs::directory_entry& file : fs::directory_iterator(kept()))
      fs::copy_file(file, live() / file.path().filename());
  }

  // Another program, which knows nothing of journals: ours are out of its sight meanwhile.
  std::string otherProgram(const std::string& command) {
    std::vector<fs::path> journals;
    for (const fs::directory_entry& file : fs::directory_iterator(live()))
      if (file.path().extension() == ".jnl") journals.push_back(file.path());
    for (const fs::path& journal : journals) fs::rename(journal, fs::path(journal) += ".away");
    const std::string answer = Peer().run(command);
    for (const fs::path& journal : journals) fs::rename(fs::path(journal) += ".away", journal);
    return answer;
  }

  // " index=..." for each index of the live table.
  std::string indexesOf(Exchange table) const {
    std::string all;
    for (const tables::IndexDef& index : schema(table).indexes)
      all += " index=" + live(std::string(index.file)).string();
    return all;
  }

  // Each index of the live table holds every row once, under its key, and nothing else.
  void expectIndexesSound(Exchange table) const {
    std::vector<fs::path> indexes;
    for (const tables::IndexDef& index : schema(table).indexes)
      indexes.push_back(live(std::string(index.file)));
    for (const IndexCheck& check : checkIndexes(live(std::string(schema(table).fileName)), indexes))
      EXPECT_EQ(check.problems, "");
  }
};

// The DAVE commit killed at each of its writes, then another program renames the owner of parcel
// 0 (a key of Ownnme.ntx, whose header then counts one update more, as the cut batch's would):
// the next merge keeps the other program's change beside one clean merge, every index sound.
// (Where the kill left an index the other program reads torn, it refuses the change.)
TEST_F(BatchCut, AnotherProgramsChangeAfterACutCommitIsKept) {
  fill(1000, false);
  const int calls = mergeEndedAt("Dave.jnl", 0, false);
  ASSERT_GT(calls, 8);
  const std::vector<std::string> clean = liveTable(kDave);
  const std::string rename =
      "put " + live("Dave.DBF").string() + " 1 OWN1=RENAMED" + indexesOf(kDave);
  int reached = 0, renamed = 0;
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at) + " of " + std::to_string(calls));
    putBack();
    if (mergeEndedAt("Dave.jnl", at, false) != 0) continue;  // not reached: a shorter first commit
    ++reached;
    const std::string answer = otherProgram(rename);
    if (answer != "ok") {
      EXPECT_NE(answer.find("Damaged index"), std::string::npos) << answer;
      continue;
    }
    ++renamed;
    view.Results("Results :");
    ASSERT_EQ(merge(), merge::MergeOutcome::Merged) << view.Results();
    expectIndexesSound(kDave);
    std::vector<std::string> rows = liveTable(kDave);
    ASSERT_EQ(rows.size(), clean.size());
    EXPECT_NE(rows[0].find("|RENAMED|"), std::string::npos) << rows[0];
    rows[0] = clean[0];
    EXPECT_EQ(rows, clean);
    if (HasFailure()) break;
  }
  EXPECT_GT(reached, 0) << "of " << calls << " calls";
  EXPECT_GT(renamed, 0) << "of " << reached << " instants reached";
}

// Another program cuts the table or one of its indexes to half its size after each step of the
// first DAVE commit before its commit point (the journal's removal): the batch writes nothing
// into the hole and puts back what it wrote, the file stays as cut, and the merge stops with the
// line for a file cut short; never "File Merged".
TEST_F(BatchCut, AFileCutShortBeforeTheCommitGetsNothingInTheHole) {
  fill(100, false);
  const std::vector<std::string> before = liveTable(kDave);
  int calls = 0;
  {
    dbtest::AtCommitCall counting(live(), 0, "Dave.jnl", [] {});
    dbtest::UseStorage use(counting);
    ASSERT_EQ(merge(), merge::MergeOutcome::Merged) << view.Results();
    calls = counting.calls();
  }
  ASSERT_GT(calls, 8);
  int reached = 0;
  std::vector<std::string> files = {std::string(schema(kDave).fileName)};
  for (const tables::IndexDef& index : schema(kDave).indexes) files.emplace_back(index.file);
  for (const std::string& file : files) {
    const bool table = &file == &files.front();
    const std::string line =
        "\r\n   Merge stopped: DAVE cannot be written: File shorter than " +
        (table ? "its header's 100 records" : std::string("the batch found it")) + " (" + file +
        "); nothing was written to it; " +
        (table ? "have DAVE repaired in the office's program (or restored from the back-up)"
               : "rebuild the indexes of DAVE in the office's program") +
        ", then merge again";
    for (int at = 1; at + 1 < calls; ++at) {  // the last two: the commit and the folder's sync
      SCOPED_TRACE(file + " cut at call " + std::to_string(at) + " of " + std::to_string(calls));
      putBack();
      uintmax_t cut = 0;
      dbtest::AtCommitCall cutting(live(), at, "Dave.jnl", [&] {
        if (!fs::exists(live("Dave.jnl"))) return;  // a shorter first commit: already committed
        cut = fs::file_size(live(file)) / 2;
        fs::resize_file(live(file), cut);
      });
      merge::MergeOutcome outcome;
      {
        dbtest::UseStorage use(cutting);
        view.Results("Results :");
        outcome = merge();
      }
      if (cut == 0) continue;  // not reached, or past the commit point
      ++reached;
      EXPECT_EQ(outcome, merge::MergeOutcome::Stopped);
      EXPECT_TRUE(view.Results().ends_with(line)) << view.Results();
      EXPECT_EQ(fs::file_size(live(file)), cut);
      if (!table) {
        EXPECT_EQ(liveTable(kDave), before);
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(reached, 0) << "of " << calls << " calls a file";
}

enum class Then { OtherProgramAppends, JournalDamaged };

void PrintTo(Then then, std::ostream* out) {
  *out << (then == Then::OtherProgramAppends ? "OtherProgramAppends" : "JournalDamaged");
}

class TaxesBatchKilled : public BatchCut, public ::testing::WithParamInterface<Then> {};

// The TAXES commit killed at each of its calls (Taxdtail.ntx written in part at some), then
// another program appends 50 levies, or the journal left behind is damaged. The table opens
// with the index its interrupted batch left, settling rebuilds it, and each of the next merges
// ends "File Merged": the levies of one clean merge, the other program's beside them.
TEST_P(TaxesBatchKilled, EachMergeAfterItEndsFileMerged) {
  fill(100, true);
  const int calls = mergeEndedAt("Taxes.jnl", 0, false);
  ASSERT_GT(calls, 8);
  const std::vector<std::string> clean = liveTable(kTaxes);
  const fs::path journal = live("Taxes.jnl");
  constexpr int kOthers = 50;
  int reached = 0;
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at) + " of " + std::to_string(calls));
    putBack();
    if (mergeEndedAt("Taxes.jnl", at, false) != 0) continue;  // not reached: a shorter first commit
    ++reached;
    if (GetParam() == Then::JournalDamaged) {
      if (fs::exists(journal)) fs::resize_file(journal, fs::file_size(journal) / 2);
    } else if (const std::string answer = otherProgram(
                   "append " + live("Taxes.dbf").string() + " " + std::to_string(kOthers) +
                   indexesOf(kTaxes) + " FILEKEY=OTHER DESC=OTHER");
               answer != "ok") {
      EXPECT_NE(answer.find("Damaged index"), std::string::npos) << answer;
      continue;  // the other program meets the index torn
    }
    for (int run = 1; run <= 3; ++run) {
      view.Results("Results :");
      ASSERT_EQ(merge(), merge::MergeOutcome::Merged) << "merge " << run << ": " << view.Results();
    }
    std::vector<std::string> levies = liveTable(kTaxes);
    const auto others = std::stable_partition(
        levies.begin(), levies.end(), [](const auto& row) { return !row.starts_with("OTHER"); });
    EXPECT_EQ(levies.end() - others, GetParam() == Then::JournalDamaged ? 0 : kOthers);
    levies.erase(others, levies.end());
    std::vector<std::string> expected = clean;
    std::sort(levies.begin(), levies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(levies, expected);
    expectIndexesSound(kTaxes);
    if (HasFailure()) break;
  }
  EXPECT_GT(reached, 0) << "of " << calls << " calls";
}

INSTANTIATE_TEST_SUITE_P(Roads, TaxesBatchKilled,
                         ::testing::Values(Then::OtherProgramAppends, Then::JournalDamaged),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace test
