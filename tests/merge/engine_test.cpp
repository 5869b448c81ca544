// The six passes: which rows each takes and writes, what the merge shows, and how it stops.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/db/servers/db_server.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "tests/merge/merge_rules.h"
#include "tests/support/fixed_clock.h"

namespace test {
namespace {

TEST_F(MergeRules, EachPassTakesItsRowsAndReportsTheMerge) {
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  EXPECT_EQ(view.Results(), kSaved + "   File Merged");
  EXPECT_EQ(view.Caption(), "Merge Files");
  // The view is marked busy once when the run starts and cleared once when it ends; no other busy
  // change is recorded in between.
  EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(captionShown("Added Records from Taxes-      2"));
  EXPECT_TRUE(captionShown("Added Records from Exmpt-      1"));
  EXPECT_TRUE(captionShown("Added Records from DaveYr-      3"));
  EXPECT_TRUE(captionShown("Added Records from Dave-      1"));
  expectMergedTables();
}

// A second merge of the same archive must find every row it appends already in the live tables.
// The appended counts therefore drop to zero while the table contents stay as after the first run.
TEST_F(MergeRules, MergingTheSameArchiveTwiceAddsNothing) {
  ASSERT_EQ(merge(), MergeOutcome::Merged);
  // The captions are cleared so that captionShown below sees only the second run's captions.
  view.captions.clear();
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  expectMergedTables();
  EXPECT_TRUE(captionShown("Added Records from Taxes-      0"));
  EXPECT_TRUE(captionShown("Added Records from Exmpt-      0"));
  // Parcel 1 (now "P"), 3 and 4 are updated again; parcel 2 stays "C".
  EXPECT_TRUE(captionShown("Added Records from DaveYr-      3"));
  EXPECT_TRUE(captionShown("Added Records from Dave-      0"));
}

TEST_F(MergeRules, PassLinesStandUntilTheRunEnds) {
  // The view saves the results text at the moment the Dave pass announces itself. This shows which
  // pass lines already stand before the run's closing line is written.
  struct Watch : RecordingView {
    void Caption(std::string_view text) override {
      RecordingView::Caption(text);
      if (text.starts_with("Added Records from Dave-")) seen = Results();
    }
    std::string seen;
  } watch;
  // The date is pinned to the fixture's today, because the engine is driven directly here rather
  // than through merge().
  FixedClock clock([this] { return today; });
  merge::MergeEngine engine(watch, work);
  engine.DoMerge();
  // The earlier passes' lines are joined by CRLF after kSaved, and the DaveYr line carries its
  // count of 3. At this point there is no Dave line and no "File Merged" yet.
  EXPECT_EQ(watch.seen, kSaved +
                            "\r\n   PartNew Merged\r\n   Partial Merged\r\n   Taxes Merged"
                            "\r\n   Exmpt Merged\r\n   DaveYr Merged     3");
}

TEST_F(MergeRules, OtherYearTakesOtherRows) {
  // The last day of 2014 moves the run into another year, so the passes select different rows from
  // the same archive.
  today = rt::Date::fromYmd(2014, 12, 31);
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  EXPECT_EQ(liveRows(kTaxes, {"TAXAMT"}), (std::vector<std::string>{"10.00", "50.00"}));
  EXPECT_EQ(liveRows(kArlmyr, {"DESC1"}), (std::vector<std::string>{"LIVE", "", "*", "OLD YEAR"}));
  EXPECT_EQ(liveRows(kPartNew, {"TELLER"}), (std::vector<std::string>{"T1", "T5"}));
}

TEST_F(MergeFixture, AMissingExtractedTableOpensNothing) {
  // With PartNew.dbf gone from the work folder, the run must refuse before any pass opens. The
  // taxes copy row added next would otherwise be appended.
  ASSERT_TRUE(rt::FErase(work + "PartNew.dbf"));
  addCopy(kTaxes, {{"FILEKEY", billKey(3, "2015")}});
  EXPECT_EQ(merge(), MergeOutcome::MissingFiles);
  EXPECT_EQ(view.Results(), kSaved + "   MISSING FILES");
  // No caption at all means no pass began.
  EXPECT_TRUE(view.captions.empty());
  EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(liveRows(kTaxes, {"FILEKEY"}).empty());
}

TEST_F(MergeFixture, EmptyTablesMergeNothing) {
  // The archive's tables stay empty, so the one live row is the only row after a run that still
  // counts as Merged.
  addLive(kTaxes, {{"FILEKEY", billKey(1, "2015")}});
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  EXPECT_EQ(view.Results(), kSaved + "   File Merged");
  EXPECT_EQ(liveRows(kTaxes, {"FILEKEY"}).size(), 1u);
}

// The archive's DAVE with the live layout but for one column.
void daveCopyWith(MergeFixture& f, const db::FieldInfo& changed) {
  // This copies the live DAVE schema column by column, swapping in `changed` where the names
  // match. Every other column keeps the live type, length and decimals.
  std::vector<db::FieldInfo> columns;
  for (const tables::ColumnDef& column : f.schema(kDave).columns)
    columns.push_back(
        column.name == changed.name
            ? changed
            : db::FieldInfo{std::string(column.name), column.type, column.length, column.decimals});
  db::DbServer::DBCreate(f.copyFile(kDave), columns);
}

// Passes that cannot write safely write nothing, say why, and the others run.
struct Spoil {
  // This name is used as the test's name suffix and as its printed form.
  std::string name;
  // This alters the fixture's files before the merge runs.
  std::function<void(MergeFixture&)> spoil;
  // These are the result lines expected after "File Partly Merged", in the order they are added.
  std::vector<std::string> lines;
};

// gtest prints a failing parameter with this function, so only its name is shown instead of the
// struct's bytes.
void PrintTo(const Spoil& spoil, std::ostream* out) {
  *out << spoil.name;
}

class SpoiledMerge : public MergeRules, public ::testing::WithParamInterface<Spoil> {};

TEST_P(SpoiledMerge, APassWhoseTablesDoNotFitWritesNothing) {
  GetParam().spoil(*this);
  // The live rows are snapshotted before the merge, so a refused pass can be shown to have left
  // its table untouched.
  const auto taxes = liveRows(kTaxes, {"TAXAMT"});
  const auto dave = liveRows(kDave, {"SBLKEY"});
  EXPECT_EQ(merge(), MergeOutcome::PartlyMerged);
  std::string expected = kSaved + "   File Partly Merged";
  for (const std::string& line : GetParam().lines)
    expected = merge::withResultsLine(expected, line);
  EXPECT_EQ(view.Results(), expected);
  // A table is checked unchanged only when an expected line says its pass was not merged.
  if (expected.find("Taxes NOT") != std::string::npos) {
    EXPECT_EQ(liveRows(kTaxes, {"TAXAMT"}), taxes);
  }
  if (expected.find("Dave NOT") != std::string::npos) {
    EXPECT_EQ(liveRows(kDave, {"SBLKEY"}), dave);
  }
  EXPECT_EQ(liveRows(kPartNew, {"TELLER"}).size(), 3u);  // the other passes ran
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpoiledMerge,
    ::testing::Values(
        Spoil{"TaxesLayout",
              [](MergeFixture& f) {
                // The archive's TAXAMT is N(12,2), wider than the live N(10,2), so the Taxes pass
                // must refuse.
                db::DbServer::DBCreate(f.copyFile(kTaxes),
                                       {{"FILEKEY", 'C', 32}, {"TAXAMT", 'N', 12, 2}});
              },
              {"   Taxes NOT merged: the archive's column 2 is TAXAMT N(12,2) where the live table "
               "has TAXAMT N(10,2)"}},
        Spoil{"NoParcelOrder",
              [](MergeFixture& f) { ASSERT_TRUE(rt::FErase(f.data + "Arlmkey.ntx")); },
              {"   Dave NOT merged: the live DAVE has neither the order DaveKey nor Arlmkey.ntx"}},
        Spoil{"NoBillOrder",
              [](MergeFixture& f) { ASSERT_TRUE(rt::FErase(f.data + "Taxamt.ntx")); },
              {"   Taxes NOT merged: the live ARLMYR has no index open",
               "   Exmpt NOT merged: the live ARLMYR has no index open",
               "   DaveYr NOT merged: the live ARLMYR has no index open"}},
        Spoil{"DaveLacksColumns",
              [](MergeFixture& f) {
                // The archive's DAVE holds only FILEKEY and SWIS, so the first required column it
                // lacks is SBLKEY.
                db::DbServer::DBCreate(f.copyFile(kDave), {{"FILEKEY", 'C', 26}, {"SWIS", 'C', 6}});
              },
              {"   Dave NOT merged: the archive lacks the column SBLKEY"}},
        // A value that does not fit the live column would stop the merge on a half-written
        // parcel.
        Spoil{"DaveColumnType",
              [](MergeFixture& f) {
                daveCopyWith(f, {"ACRES", 'C', 8});
                // The parcel row carries "x" in a character ACRES column, a value the live numeric
                // ACRES cannot take.
                f.addCopy(kDave, {{"SBLKEY", "P7"}, {"FILEKEY", parcelKey(7)}, {"ACRES", "x"}});
              },
              {"   Dave NOT merged: the archive's column ACRES C(8) does not fit the live column "
               "ACRES N(8,2)"}},
        Spoil{"DaveWiderColumn",
              [](MergeFixture& f) {
                // OWN1 is one character wider in the archive (31) than the live column (30).
                daveCopyWith(f, {"OWN1", 'C', 31});
              },
              {"   Dave NOT merged: the archive's column OWN1 C(31) does not fit the live column "
               "OWN1 C(30)"}}),
    [](const auto& info) { return info.param.name; });

// In any column order; a column narrower than the live one fits.
// Rows of a bill that the archive's roll lacks are offered again by every merge: each is
// appended as far as the live table lacks it, identical rows counted.
TEST_F(MergeFixture, RowsAreAppendedOnlyAsFarAsTheLiveTableLacksThem) {
  const std::string key = billKey(8, "2015");
  // Each of the three copies gets 5, 5, 6 for bill 8. The live taxes gets one 5 next, so only one
  // more 5 and the 6 are missing there.
  for (double amount : {5.0, 5.0, 6.0}) {
    addCopy(kTaxes, {{"FILEKEY", key}, {"TAXAMT", amount}});
    addCopy(kPartNew, {{"FILEKEY", key}, {"CASHAMT", amount}});
    addCopy(kExmpt, {{"FILEKEY", key}, {"EXMAMT", amount}});
  }
  addLive(kTaxes, {{"FILEKEY", key}, {"TAXAMT", 5.0}});
  // Taxes ends with 5, 5, 6: its live 5 counts against one of the copy's two 5s. PartNew and Exmpt
  // start empty and take all three rows.
  const std::vector<std::string> merged = {"5.00", "5.00", "6.00"};
  // A second run must append nothing, since each row is now matched.
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(merge(), MergeOutcome::Merged);
    EXPECT_EQ(liveRows(kTaxes, {"TAXAMT"}), merged) << run;
    EXPECT_EQ(liveRows(kPartNew, {"CASHAMT"}), merged) << run;
    // The expected EXMAMT strings carry no decimals.
    EXPECT_EQ(liveRows(kExmpt, {"EXMAMT"}), (std::vector<std::string>{"5", "5", "6"})) << run;
  }
  // Each index of the three tables must agree with the rows appended.
  for (Exchange table : {kTaxes, kExmpt, kPartNew}) expectIndexesCurrent(table);
}

// A bill's levies that follow one another share the live table's look-up of their key, also
// where the live table holds some of them and not others, where the key comes back after
// another's, and where each row has a batch of its own (a turn of 0 ms).
class LeviesOfOneBill : public MergeFixture, public testing::WithParamInterface<int> {};

TEST_P(LeviesOfOneBill, AreCountedAgainstOneLookUp) {
  const std::string a = billKey(8, "2015"), b = billKey(9, "2015");
  // The copy holds a5×3, a6×1 and b7×2, while the live table holds a5×1, a6×2 and b7×1. Comparing
  // counts per value gives two more a5, no a6 (two live already cover the one), and one more b7.
  const std::vector<std::pair<std::string, double>> copy = {{a, 5}, {a, 5}, {b, 7},
                                                            {a, 6}, {a, 5}, {b, 7}};
  for (const auto& [key, amount] : copy) addCopy(kTaxes, {{"FILEKEY", key}, {"TAXAMT", amount}});
  for (const auto& [key, amount] : {std::pair{a, 5.0}, {b, 7.0}, {a, 6.0}, {a, 6.0}})
    addLive(kTaxes, {{"FILEKEY", key}, {"TAXAMT", amount}});
  auto row = [](const std::string& key, const char* amount) { return key + "|" + amount; };
  // These are the four live rows in their order, then the three appended rows in the copy's order:
  // a5, a5, b7.
  const std::vector<std::string> merged = {row(a, "5.00"), row(b, "7.00"), row(a, "6.00"),
                                           row(a, "6.00"), row(a, "5.00"), row(a, "5.00"),
                                           row(b, "7.00")};
  // SetBatchTurn returns the previous turn, which is put back after the runs. A turn of 0 puts
  // each row in a batch of its own.
  const auto normal = db::SetBatchTurn(std::chrono::milliseconds(GetParam()));
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(merge(), MergeOutcome::Merged);
    EXPECT_EQ(liveRows(kTaxes, {"FILEKEY", "TAXAMT"}), merged) << run;
  }
  db::SetBatchTurn(normal);
  expectIndexesCurrent(kTaxes);
}

INSTANTIATE_TEST_SUITE_P(BatchTurns, LeviesOfOneBill, testing::Values(0, 50));

// A live DAVE whose index carries the tag DAVEKEY is searched in that order.
TEST_F(MergeFixture, TheParcelOrderDaveKeyIsTakenByItsTag) {
  {
    // The live DAVE is opened in its own scope so it is closed before its new index file is
    // renamed.
    db::DbServer check(liveFile(kDave), false, false);
    // UPPER makes the order match SBLKEY regardless of case.
    ASSERT_TRUE(check.CreateOrder(data + "DaveKey.ntx", "SWIS+UPPER(SBLKEY)"));
  }
  std::filesystem::path folder = rt::hostPath(data);
  // After the rename, no file name says DaveKey and Arlmkey.ntx is gone. The order can then be
  // found only by its tag.
  std::filesystem::rename(folder / "DaveKey.ntx", folder / "S_b_l.ntx");
  std::filesystem::remove(folder / "Arlmkey.ntx");
  // The live "p1" and the copy's "P1" share a key under UPPER, so only P2 is appended and p1 keeps
  // its case.
  addLive(kDave, {{"SWIS", "123456"}, {"SBLKEY", "p1"}, {"FILEKEY", parcelKey(1)}});
  addCopy(kDave, {{"SWIS", "123456"}, {"SBLKEY", "P1"}, {"FILEKEY", parcelKey(1)}});
  addCopy(kDave, {{"SWIS", "123456"}, {"SBLKEY", "P2"}, {"FILEKEY", parcelKey(2)}});
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  EXPECT_EQ(liveRows(kDave, {"SBLKEY"}), (std::vector<std::string>{"p1", "P2"}));
  // The renamed index must hold the appended parcel for the seek to succeed.
  db::DbServer live(liveFile(kDave), true, true);
  ASSERT_TRUE(live.SetIndex(data + "S_b_l.ntx"));
  EXPECT_TRUE(live.Seek(rt::Value(parcelKey(2))));
}

TEST_F(MergeFixture, ParcelsAreCopiedByName) {
  // The archive's DAVE is built with five columns first, in another order and width (OWN1 20,
  // narrower than live), and the rest reversed.
  std::vector<db::FieldInfo> all;
  for (const tables::ColumnDef& column : schema(kDave).columns)
    if (column.name != "GISPID" && column.name != "OWN1" && column.name != "FILEKEY" &&
        column.name != "SBLKEY" && column.name != "SWIS" && column.name != "BILL_NO")
      all.push_back({std::string(column.name), column.type, column.length, column.decimals});
  std::vector<db::FieldInfo> reordered = {{"OWN1", 'C', 20},
                                          {"FILEKEY", 'C', 26},
                                          {"SBLKEY", 'C', 20},
                                          {"SWIS", 'C', 6},
                                          {"BILL_NO", 'N', 6}};
  reordered.insert(reordered.end(), all.rbegin(), all.rend());
  db::DbServer::DBCreate(copyFile(kDave), reordered);
  {
    // The row is written by column name, so each value lands in whichever position the copy's
    // layout gives it.
    db::DbServer copy(copyFile(kDave), false, false);
    copy.Append();
    for (const auto& [column, value] : parcel(7, {{"OWN1", "BY NAME"}, {"ADDR4", "TOWN"}}))
      copy.FieldPut(column, value);
    copy.Commit();
  }
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  // The live row shows each value under its own name despite the reordered archive.
  EXPECT_EQ(liveRows(kDave, {"SBLKEY", "OWN1", "ADDR4", "BILL_NO"}),
            (std::vector<std::string>{"P7|BY NAME|TOWN|7"}));
  expectIndexesCurrent(kDave);
}

TEST_F(MergeRules, ALiveTableThatDoesNotOpenStopsTheMerge) {
  // With the live EXMPT file gone, the run stops on that table instead of skipping the pass.
  ASSERT_TRUE(rt::FErase(liveFile(kExmpt)));
  EXPECT_EQ(merge(), MergeOutcome::Stopped);
  EXPECT_TRUE(view.Results().starts_with(
      kSaved + "\r\n   Merge stopped: the live table EXMPT did not open ("))
      << view.Results();
  // PartNew still holds one row, fewer than the three a finished MergeRules run leaves, so no pass
  // wrote.
  EXPECT_EQ(liveRows(kPartNew, {"TELLER"}).size(), 1u);
  EXPECT_EQ(view.Caption(), "Merge Files");
}

TEST_F(MergeRules, ADamagedExtractedTableStopsTheMergeBeforeAnyWrite) {
  // The archive's Taxes.dbf is overwritten with text that is not a table.
  root.write(rt::hostPath(copyFile(kTaxes)), "not a table");
  EXPECT_EQ(merge(), MergeOutcome::Stopped);
  EXPECT_TRUE(view.Results().starts_with(
      kSaved + "\r\n   Merge stopped: the archive's Taxes.dbf did not open ("))
      << view.Results();
  EXPECT_EQ(liveRows(kPartNew, {"TELLER"}).size(), 1u);
}

// A listed index that does not open stops the merge before it writes, naming file and reason.
TEST_F(MergeRules, AnIndexThatDoesNotOpenStopsTheMergeBeforeAnyWrite) {
  const std::filesystem::path folder = rt::hostPath(data);
  // Each case spoils one index file and gives the start of the reason and the exact end of the
  // stop line.
  struct Case {
    const char* file;
    const char* table;
    const char* reason;  // a part of it
    const char* end;     // what the clerk does
    std::function<void(const std::filesystem::path&)> spoil;
  } cases[] = {
      {"Taxdtail.ntx", "TAXES", "Damaged index",
       "); rebuild the indexes of TAXES in the office's program, then merge again",
       [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 700); }},
      {"Ownnme.ntx", "DAVE", "unknown function \"SOUNDEX\"", ")",
       [](const std::filesystem::path& file) {
         std::fstream ntx(file, std::ios::in | std::ios::out | std::ios::binary);
         ntx.seekp(22);  // the key expression
         // Fourteen bytes write the thirteen characters plus the literal's terminating NUL over
         // the key expression.
         ntx.write("SOUNDEX(OWN1)", 14);
       }},
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = folder / c.file;
    const std::filesystem::path kept = folder / "kept.ntx";
    // The intact file is kept and renamed back at the end, so each case starts from sound indexes.
    std::filesystem::copy_file(file, kept);
    c.spoil(file);
    // The results text is reset so that starts_with compares this case's line alone.
    view.Results(kSaved);
    EXPECT_EQ(merge(), MergeOutcome::Stopped) << c.file;
    const std::string line = std::string("\r\n   Merge stopped: the index ") + c.file + " of " +
                             c.table + " did not open (";
    EXPECT_TRUE(view.Results().starts_with(kSaved + line + c.reason)) << view.Results();
    EXPECT_TRUE(view.Results().ends_with(c.end)) << view.Results();
    EXPECT_EQ(liveRows(kPartNew, {"TELLER"}).size(), 1u);
    std::filesystem::rename(kept, file);
  }
}
// A damaged index page stops the merge before it writes, naming the table and saying what the
// clerk does.
TEST_F(MergeRules, ADamagedIndexPageStopsTheMergeSayingWhatToDo) {
  const std::filesystem::path file = rt::hostPath(data) / "Taxdtail.ntx";
  {
    std::fstream ntx(file, std::ios::in | std::ios::out | std::ios::binary);
    ntx.seekp(1024);  // the count of keys in the root page
    // The value written into the root page's key count is an arbitrary byte pair. The index must
    // be reported as damaged with the rebuild instruction.
    ntx.write("\xFF\xFF", 2);
  }
  EXPECT_EQ(merge(), MergeOutcome::Stopped);
  EXPECT_TRUE(view.Results().starts_with(
      kSaved +
      "\r\n   Merge stopped: the index Taxdtail.ntx of TAXES did not open (Damaged index: "))
      << view.Results();
  EXPECT_TRUE(view.Results().ends_with(
      "Taxdtail.ntx); rebuild the indexes of TAXES in the office's program, then merge again"))
      << view.Results();
}

}  // namespace
}  // namespace test
