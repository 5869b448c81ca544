// The office's other programs hold locks while the merge runs: the merge waits within the
// bound, then stops naming the table, and writes nothing past the lock.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/file_io.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/paths.h"
#include "tables/exchange.h"
#include "tests/merge/merge_rules.h"
#include "tests/support/child_process.h"
#include "tests/support/db/ntx_wait_seam.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/peer_process.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using Ready = std::function<void(bool held)>;

ChildProcess::Link* theTest = nullptr;  // in the other program: its link to the test

// In the other program: keeps what it holds until the test ends it (or ends itself).
void holdToTheEnd() {
  theTest->waitForEnd();
}

// Another program: `body` runs in a child process and calls ready once it holds what it takes
// (false when it was refused). The child ends when body returns or the object goes.
class OtherProgram {
 public:
  explicit OtherProgram(const std::function<void(const Ready&)>& body)
      : child_([&](ChildProcess::Link& test) {
          theTest = &test;
          body([&](bool held) { test.send(held ? "held" : "refused"); });
          return 0;
        }),
        holds_(child_.readLine() == "held") {}
  ~OtherProgram() { child_.kill(); }
  bool holds() const { return holds_; }

 private:
  ChildProcess child_;
  bool holds_;
};

// A byte-range lock as other programs take it, held until the process ends.
bool lockBytes(const std::string& file, off_t offset, off_t length, bool exclusive) {
  const int fd = open(rt::hostPath(file).c_str(), O_RDWR);
  struct flock range = {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = offset;
  range.l_len = length;
  return fd >= 0 && fcntl(fd, F_SETLK, &range) == 0;
}

constexpr off_t kLockBase = 1'000'000'000;

constexpr std::chrono::milliseconds kToTheEnd = std::chrono::milliseconds::max();

// Holds the lock of the live bill of parcel 1 (record 1) for `hold` (kToTheEnd: until the test
// ends the other program), then runs `change` on it.
void holdFirstBill(const std::string& file, const Ready& ready, std::chrono::milliseconds hold,
                   const std::function<void(db::DbServer&)>& change = {}) {
  db::DbServer server(file, true, false);
  server.GoTo(1);
  ready(server.LockCurrentRecord());
  if (hold == kToTheEnd)
    holdToTheEnd();
  else
    std::this_thread::sleep_for(hold);
  if (change) {
    change(server);
    server.Commit();
  }
}

constexpr Exchange kOrder[] = {kPartNew, kPartial, kTaxes, kExmpt, kArlmyr, kDave};

struct Held {
  const char* name;
  Exchange
      stoppedAt;  // the pass that stops; the tables of it and of later passes stay as they were
  std::function<void(MergeFixture&, const Ready&)> take;
  std::string lines;  // after the saved results text: all of them, or how they begin
};

void PrintTo(const Held& held, std::ostream* out) {
  *out << held.name;
}

class HeldByOthers : public MergeRules, public ::testing::WithParamInterface<Held> {};

TEST_P(HeldByOthers, TheMergeStopsAtTheLockAndWritesNothingPastIt) {
  const Held& held = GetParam();
  std::array<std::vector<std::string>, 6> before;
  for (Exchange table : kOrder) before[table] = liveTable(table);
  {
    OtherProgram other([&](const Ready& ready) {
      held.take(*this, ready);
      holdToTheEnd();
    });
    ASSERT_TRUE(other.holds());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    if (held.stoppedAt != kPartNew) {  // a lock is waited for; an open is refused at once
      EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    }
  }
  EXPECT_TRUE(view.Results().starts_with(kSaved + held.lines)) << view.Results();
  EXPECT_EQ(view.Caption(), "Merge Files");
  bool past = false;
  for (Exchange table : kOrder) {
    past = past || table == held.stoppedAt;
    if (past) {
      EXPECT_EQ(liveTable(table), before[table]) << schema(table).className;
    }
  }
}

const std::string kFirstFour =
    "\r\n   PartNew Merged\r\n   Partial Merged\r\n   Taxes Merged\r\n   Exmpt Merged";

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldByOthers,
    ::testing::Values(
        Held{"FileLock", kTaxes,
             [](MergeFixture& f, const Ready& ready) {
               db::DbServer taxes(f.liveFile(kTaxes), true, false);
               ready(taxes.FLock());
               holdToTheEnd();
             },
             "\r\n   PartNew Merged\r\n   Partial Merged"
             "\r\n   Merge stopped: no row could be added to TAXES, the table is locked by "
             "another user (Taxes.dbf, the whole file); merge again when TAXES is free"},
        Held{"RecordLock", kArlmyr,
             [](MergeFixture& f, const Ready& ready) {
               holdFirstBill(f.liveFile(kArlmyr), ready, kToTheEnd);
             },
             kFirstFour +
                 "\r\n   Merge stopped: ARLMYR is locked by another user (arlmyr.dbf, record 1); "
                 "merge again when ARLMYR is free"},
        Held{"WholeFileOfTheBills", kArlmyr,
             [](MergeFixture& f, const Ready& ready) {
               db::DbServer bills(f.liveFile(kArlmyr), true, false);
               ready(bills.FLock());
               holdToTheEnd();
             },
             kFirstFour +
                 "\r\n   Merge stopped: ARLMYR is locked by another user (arlmyr.dbf, the whole "
                 "file); merge again when ARLMYR is free"},
        Held{"AppendLock", kExmpt,
             [](MergeFixture& f, const Ready& ready) {
               ready(lockBytes(f.liveFile(kExmpt), kLockBase, 1, true));
             },
             "\r\n   PartNew Merged\r\n   Partial Merged\r\n   Taxes Merged"
             "\r\n   Merge stopped: no row could be added to EXMPT, the table is locked by "
             "another user (Exmpt.dbf, adding rows); merge again when EXMPT is free"},
        // Held before the bill pass looks up its first bill.
        Held{"AppendLockOfTheBills", kArlmyr,
             [](MergeFixture& f, const Ready& ready) {
               ready(lockBytes(f.liveFile(kArlmyr), kLockBase, 1, true));
             },
             kFirstFour +
                 "\r\n   Merge stopped: no row could be added to ARLMYR, the table is locked by "
                 "another user (arlmyr.dbf, adding rows); merge again when ARLMYR is free"},
        Held{"IndexLock", kDave,
             [](MergeFixture& f, const Ready& ready) {
               ready(lockBytes(f.data + "Ownnme.ntx", kLockBase, 1, true));
             },
             kFirstFour + "\r\n   DaveYr Merged     3" +
                 "\r\n   Merge stopped: DAVE is locked by another user (Ownnme.ntx); merge "
                 "again when DAVE is free"},
        Held{"ExclusiveOpen", kPartNew,
             [](MergeFixture& f, const Ready& ready) {
               db::DbServer partial(f.liveFile(kPartial), false, false);
               ready(partial.Used());
               holdToTheEnd();
             },
             "\r\n   Merge stopped: the live table PARTIAL did not open ("}),
    [](const auto& info) { return info.param.name; });

// Another program empties an index to build it anew, its open kept, and writes it under the
// index lock for longer than the wait: the merge stops saying DAVE is in use and to merge again
// when the other program is done, not that the index is damaged.
TEST_F(MergeRules, AnIndexAnotherProgramIsRebuildingStopsTheMergeUntilItIsDone) {
  const ShortRebuildWait wait;  // the other program's hold is steady
  OtherProgram other([&](const Ready& ready) {
    const int fd = open(rt::hostPath(data + "Ownnme.ntx").c_str(), O_RDWR);
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = kLockBase;
    range.l_len = 1;
    ready(fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0 && ftruncate(fd, 0) == 0 &&
          fcntl(fd, F_SETLK, &range) == 0);
    holdToTheEnd();
  });
  ASSERT_TRUE(other.holds());
  EXPECT_EQ(merge(), MergeOutcome::Stopped);
  EXPECT_TRUE(view.Results().ends_with(
      "\r\n   Merge stopped: DAVE is in use: another program is writing its index Ownnme.ntx; the "
      "merge stopped before any pass ran; merge again when the other program is done with DAVE"))
      << view.Results();
}

// A rebuild killed inside leaves TAXES' index empty while another program merely has the table
// and the index open: the merge says the index is damaged and to rebuild it, naming the program
// that has it open.
TEST_F(MergeRules, AnIndexLeftEmptyThatAnotherProgramHasOpenIsDamaged) {
  const ShortRebuildWait wait;  // the other program's hold is steady
  const std::string index = (rt::hostPath(data) / "Taxdtail.ntx").string();
  Peer other;
  ASSERT_EQ(other.run("open " + rt::hostPath(liveFile(kTaxes)).string() + " shared"), "ok");
  ASSERT_EQ(other.run("open " + index + " shared"), "ok");
  ASSERT_EQ(other.run("truncate " + index + " 0"), "ok");
  EXPECT_EQ(merge(), MergeOutcome::Stopped);
  const std::string line = view.Results().substr(view.Results().rfind("\r\n") + 2);
  EXPECT_TRUE(
      line.starts_with("   Merge stopped: the index Taxdtail.ntx of TAXES did not open "
                       "(Damaged index: file shorter than its header (still open in "
                       "db_peer (process "))
      << line;
  EXPECT_TRUE(
      line.ends_with("; rebuild the indexes of TAXES in the office's program, then merge again"))
      << line;
}

// Another program rebuilds TAXES' index in place again and again (it empties the file under its
// open mark, builds the tree from the rows, writes it under the index lock) while the merge runs:
// each merge merges, or stops naming TAXES as in use (or locked for a moment), never with a bare
// line or as damaged; once the other program is done, the next merge gives the tables of one merge.
TEST_F(MergeRules, MergesBesideAnotherProgramRebuildingAnIndexSayWhenToMergeAgain) {
  std::vector<Row> bills;
  for (int parcel = 100; parcel < 400; ++parcel)
    bills.push_back({{"FILEKEY", billKey(parcel, "2015")}, {"TAXAMT", 1.0 * parcel}});
  addCopy(kTaxes, bills);
  const std::string table = rt::hostPath(liveFile(kTaxes)).string();
  const std::string index = (rt::hostPath(data) / "Taxdtail.ntx").string();
  int runs = 0, stops = 0;
  {
    Peer other;
    ASSERT_TRUE(other.start("reindexes " + table + " " + index + " 12000 9 1"));
    std::optional<std::string> done;
    for (; runs < 40 && !(done = other.answer(0ms)); ++runs) {
      view.Results(kSaved);
      if (merge() == MergeOutcome::Merged) continue;
      ++stops;
      const std::string line = view.Results().substr(view.Results().rfind("\r\n") + 2);
      const bool inUse = line.starts_with(
                             "   Merge stopped: TAXES is in use: another program is writing its "
                             "index Taxdtail.ntx; ") &&
                         line.ends_with("; merge again when the other program is done with TAXES");
      const bool locked = line.starts_with("   Merge stopped: TAXES is locked by another user") &&
                          line.ends_with("; merge again when TAXES is free");
      EXPECT_TRUE(inUse || locked) << line;
    }
    ASSERT_EQ(done ? *done : other.answer(), "ok");
  }
  std::cerr << stops << " of " << runs << " merges stopped\n";
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  std::vector<std::string> amounts = liveRows(kTaxes, {"TAXAMT"});
  EXPECT_EQ(amounts.size(), 303u);
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ(std::adjacent_find(amounts.begin(), amounts.end()), amounts.end()) << "a row twice";
  expectIndexesCurrent(kTaxes);
}

// Each index of the six live tables, held by another program past the bound whether the merge
// looks rows up in it or only writes it: the line names the table and the index, and says when
// to merge again.
struct IndexHeld {
  Exchange table;
  std::string file;
};

void PrintTo(const IndexHeld& held, std::ostream* out) {
  *out << held.file;
}

std::vector<IndexHeld> everyLiveIndex() {
  std::vector<IndexHeld> all;
  for (const tables::ExchangeTable& table : tables::ExchangeTables())
    for (const tables::IndexDef& index : table.live.indexes)
      all.push_back({table.part, std::string(index.file)});
  return all;
}

class IndexHeldByOthers : public MergeRules, public ::testing::WithParamInterface<IndexHeld> {};

TEST_P(IndexHeldByOthers, TheLineNamesTheTableAndWhenToMergeAgain) {
  const IndexHeld& held = GetParam();
  {
    OtherProgram other([&](const Ready& ready) {
      ready(lockBytes(data + held.file, kLockBase, 1, true));
      holdToTheEnd();
    });
    ASSERT_TRUE(other.holds());
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
  }
  const std::string table(tables::LiveName(tables::ExchangeTableOf(held.table)));
  EXPECT_TRUE(view.Results().ends_with("\r\n   Merge stopped: " + table +
                                       " is locked by another user (" + held.file +
                                       "); merge again when " + table + " is free"))
      << view.Results();
}

INSTANTIATE_TEST_SUITE_P(Indexes, IndexHeldByOthers, ::testing::ValuesIn(everyLiveIndex()),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::erase(name, '.');
                           return name;
                         });

// A view on which another program cuts a live table short when a pass first shows its counter.
class CutDuringAPass : public RecordingView {
 public:
  CutDuringAPass(std::string caption, std::string file, uintmax_t size)
      : caption_(std::move(caption)), file_(std::move(file)), size_(size) {}
  void Caption(std::string_view text) override {
    RecordingView::Caption(text);
    if (answer.empty() && text.starts_with(caption_))
      answer = peer_.run("truncate " + file_ + " " + std::to_string(size_));
  }
  // A pace goes by between two rows: each count shows.
  Clock::time_point Now() const override { return now_ += merge::kViewPace; }
  std::string answer;

 private:
  mutable Clock::time_point now_{};
  Peer peer_;
  std::string caption_, file_;
  uintmax_t size_;
};

// Another program cuts ARLMYR short (its last record gone) while the EXMPT pass runs: the bill
// pass reads the count and the size again before it appends, stops naming ARLMYR and what to
// do, and writes nothing into the hole.
TEST_F(MergeRules, ABillTableCutShortWhileTheMergeRunsGetsNoRowInTheHole) {
  const std::string bills = rt::hostPath(liveFile(kArlmyr)).string();
  uintmax_t cut = 0;
  {
    db::DbServer live(liveFile(kArlmyr), true, true);
    ASSERT_EQ(live.RecCount(), 3);
    cut = live.HeaderSize() + 2 * live.RecSize();
  }
  CutDuringAPass cutting("Added Records from Exmpt- ", bills, cut);
  cutting.Results(kSaved);
  FixedClock clock([this] { return today; });
  merge::MergeEngine engine(cutting, work);
  EXPECT_EQ(engine.DoMerge(), MergeOutcome::Stopped);
  EXPECT_EQ(cutting.answer, "ok");
  EXPECT_EQ(cutting.Results(),
            kSaved + kFirstFour +
                "\r\n   Merge stopped: ARLMYR cannot be written: File shorter than its header's 3 "
                "records (arlmyr.dbf); nothing was written to it; have ARLMYR repaired in the "
                "office's program (or restored from the back-up), then merge again");
  EXPECT_EQ(std::filesystem::file_size(bills), cut);
}

// Another program cuts ARLMYR or its index short after the bill pass wrote its first batch (an
// update; each row is its own batch here): the stop line says what the pass wrote before, not
// "nothing was written".
class CutAfterABatch : public MergeRules, public ::testing::WithParamInterface<bool> {};

TEST_P(CutAfterABatch, TheStopLineSaysWhatThePassWrote) {
  const bool index = GetParam();
  const std::string file = index ? std::string(schema(kArlmyr).indexes.front().file) : "arlmyr.dbf";
  const std::string host = (rt::hostPath(data) / file).string();
  uintmax_t cut = std::filesystem::file_size(host) / 2;
  if (!index) {
    db::DbServer live(liveFile(kArlmyr), true, true);
    cut = live.HeaderSize() + 2 * live.RecSize();
  }
  const std::chrono::milliseconds turn = db::SetBatchTurn(std::chrono::milliseconds(0));
  CutDuringAPass cutting("Added Records from DaveYr-      2", host, cut);
  cutting.Results(kSaved);
  FixedClock clock([this] { return today; });
  merge::MergeEngine engine(cutting, work);
  EXPECT_EQ(engine.DoMerge(), MergeOutcome::Stopped);
  db::SetBatchTurn(turn);
  EXPECT_EQ(cutting.answer, "ok");
  const std::string line = cutting.Results().substr(cutting.Results().rfind("\r\n") + 2);
  if (index && line.find("Index is being written by another program") != std::string::npos) {
    // Cut between two looks of a read: as another program's rebuild begins.
    EXPECT_EQ(line, "   Merge stopped: ARLMYR is in use: another program is writing its index " +
                        file +
                        "; the merge had updated 1 row of it before it stopped; merge again when "
                        "the other program is done with ARLMYR");
  } else {
    EXPECT_TRUE(line.starts_with("   Merge stopped: ARLMYR cannot be written: File shorter than "))
        << line;
    EXPECT_NE(line.find(" (" + file + "); the merge had updated 1 row of it before it stopped; "),
              std::string::npos)
        << line;
  }
  ASSERT_FALSE(engine.Written().empty());
  EXPECT_EQ(engine.Written().back().pass, "DaveYr");
  EXPECT_EQ(engine.Written().back().updated, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, CutAfterABatch, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Index" : "Table"; });

// The copies of the archive are opened exclusive: a program that has one open shared keeps
// the merge from starting.
TEST_F(MergeRules, AnArchiveTableHeldSharedElsewhereIsNotOpenedExclusive) {
  Peer other;
  ASSERT_EQ(other.run("open " + rt::hostPath(copyFile(kTaxes)).string() + " shared"), "ok");
  rt::NetErr(false);
  {
    db::DbServer exclusive(copyFile(kTaxes), false, true);
    EXPECT_FALSE(exclusive.Used());
    EXPECT_TRUE(rt::NetErr());
  }
  EXPECT_EQ(merge(), MergeOutcome::Stopped);
  EXPECT_TRUE(view.Results().starts_with(
      kSaved + "\r\n   Merge stopped: the archive's Taxes.dbf did not open ("))
      << view.Results();
  EXPECT_EQ(liveRows(kPartNew, {"TELLER"}).size(), 1u);
}

TEST_F(MergeRules, MergingAgainAfterAStopBeforeTheBillsGivesTheTablesOfOneMerge) {
  {
    OtherProgram other(
        [&](const Ready& ready) { holdFirstBill(liveFile(kArlmyr), ready, kToTheEnd); });
    ASSERT_TRUE(other.holds());
    ASSERT_EQ(merge(), MergeOutcome::Stopped);  // the levies are in, the new bills are not
  }
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  expectMergedTables();
}

// Other users hold rows that the merge reads but does not change, for as long as it runs: it
// neither stops nor waits for them (a wait would end in a stop, they are never released).
TEST_F(MergeRules, LocksOnRowsTheMergeDoesNotChangeAreNoObstacle) {
  OtherProgram other([&](const Ready& ready) {
    db::DbServer bills(liveFile(kArlmyr), true, false);
    db::DbServer parcels(liveFile(kDave), true, false);
    db::DbServer levies(liveFile(kTaxes), true, false);
    bool held = true;
    for (auto [table, record] : {std::pair{&bills, 2}, {&parcels, 1}, {&levies, 1}})
      held = held && table->RLock(record);
    ready(held);
    holdToTheEnd();
  });
  ASSERT_TRUE(other.holds());
  db::SetLockWaitBound(30s);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  expectMergedTables();
}

TEST_F(MergeRules, ALockReleasedWithinTheBoundIsTaken) {
  OtherProgram other([&](const Ready& ready) { holdFirstBill(liveFile(kArlmyr), ready, 200ms); });
  ASSERT_TRUE(other.holds());
  db::SetLockWaitBound(2min);  // far past the hold, however loaded the machine
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  expectMergedTables();
}

TEST_F(MergeRules, ABillClosedWhileTheMergeWaitsForItsLockIsLeftAlone) {
  OtherProgram other([&](const Ready& ready) {
    holdFirstBill(liveFile(kArlmyr), ready, 200ms,
                  [](db::DbServer& bill) { bill.FieldPut(rt::Value("TRN"), rt::Value("C")); });
  });
  ASSERT_TRUE(other.holds());
  db::SetLockWaitBound(2min);  // far past the hold, however loaded the machine
  EXPECT_EQ(merge(), MergeOutcome::Merged);
  EXPECT_EQ(liveRows(kArlmyr, {"DESC1", "PENALTY", "TRN"})[0], "LIVE|0.00|C");
}

}  // namespace
}  // namespace test
