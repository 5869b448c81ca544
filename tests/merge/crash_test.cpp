// The merge killed at any instant, or cut off by the power inside a batch's commit, then
// another program writes or the journal is damaged: the next open rolls the unfinished batch
// back or keeps it, or sets its journal aside and the merge settles the table first; the other
// program's rows are all kept, and merging again gives the tables of one uninterrupted merge
// beside them, nothing written twice, every index in line.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/storage.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/scope_guards.h"
#include "tables/core/table_server.h"
#include "tests/merge/merge_fixture.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/child_process.h"
#include "tests/support/db/ntx_shape.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Exchange kTables[] = {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew};

class MergeCrash : public MergeFixture {
 protected:
  void SetUp() override { fill(1000); }

  // Live parcels [0, n) with a bill each; the archive's [n / 2, 3n / 2): half known, half new,
  // each with a bill, three levies (two of them identical), an exemption and payments.
  void fill(int n) {
    std::vector<Row> parcels, bills;
    for (int p = 0; p < n; ++p) {
      parcels.push_back(parcel(p));
      bills.push_back({{"FILEKEY", parcelKey(p)}, {"TAXYR", "2015"}, {"DESCCODE", "01"}});
    }
    addLive(kDave, parcels);
    addLive(kArlmyr, bills);
    std::array<std::vector<Row>, 6> copies;
    for (int p = n / 2; p < 3 * n / 2; ++p) {
      const std::string key = billKey(p, "2015");
      copies[kDave].push_back(parcel(p));
      copies[kArlmyr].push_back(
          {{"FILEKEY", parcelKey(p)}, {"TAXYR", "2015"}, {"DESCCODE", "01"}, {"PENALTY", 1.5}});
      for (double amount : {10.0, 10.0, 11.0})
        copies[kTaxes].push_back({{"FILEKEY", key}, {"TAXAMT", amount}});
      copies[kExmpt].push_back({{"FILEKEY", key}, {"EXMCODE", 41101}});
      if (p % 2 == 0) copies[kPartial].push_back({{"FILEKEY", key}, {"TELLER1", "NEW"}});
      copies[kPartNew].push_back({{"FILEKEY", key}, {"CASHAMT", 25.0}});
    }
    for (Exchange table : kTables) addCopy(table, copies[table]);
    fs::create_directories(folder("Fresh"));
    for (const fs::directory_entry& file : fs::directory_iterator(folder("Taxes")))
      if (file.is_regular_file()) fs::copy_file(file, folder("Fresh") / file.path().filename());
  }

  static Row parcel(int p) {
    return {{"SWIS", "123456"},
            {"SBLKEY", "P" + std::to_string(p)},
            {"FILEKEY", parcelKey(p)},
            {"OWN1", "OWNER " + std::to_string(p)}};
  }

  fs::path folder(const char* name) const { return root.drive('c') / name; }

  // The live tables as before the merge; a journal left behind goes too.
  void restore() const {
    for (const fs::directory_entry& file : fs::directory_iterator(folder("Taxes")))
      if (file.is_regular_file()) fs::remove(file);
    for (const fs::directory_entry& file : fs::directory_iterator(folder("Fresh")))
      fs::copy_file(file, folder("Taxes") / file.path().filename());
  }

  // Runs the merge in a child process, killed after `after` unless it has ended; how long the
  // child lived. Counts the children killed before their end.
  Clock::duration mergeInChild(std::optional<Clock::duration> after) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) _exit(merge() == merge::MergeOutcome::Merged ? 0 : 1);
    if (after) {
      std::this_thread::sleep_for(*after);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    killed += WIFSIGNALED(status);
    if (!after) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return Clock::now() - start;
  }

  int killed = 0;

  // What the other program wrote: its levies, the owner's new name, and the record it appended
  // and could not write (left blank) when it stopped.
  struct OtherWrites {
    int levies = 0;
    bool owner = false;
    int32_t blank = 0;
  };

  // Another program, which knows nothing of journals (they are out of its sight meanwhile):
  // appends levies of parcels the archive does not hold and renames the owner of parcel 0. A
  // kill inside a commit may have left an index torn (some of the batch's pages written, not its
  // header): the program then stops there with the damaged index's error, as the office's
  // programs do, and its appended record stays blank.
  OtherWrites otherProgramWrites() {
    std::vector<fs::path> journals;
    for (const fs::directory_entry& file : fs::directory_iterator(folder("Taxes")))
      if (file.path().extension() == ".jnl") journals.push_back(file.path());
    for (const fs::path& journal : journals) fs::rename(journal, fs::path(journal) += ".away");
    ChildProcess other([&](ChildProcess::Link& test) {
      try {
        tables::TableServer levies(schema(kTaxes), liveFile(kTaxes), true, false);
        for (int p = 0; p < kPeerLevies; ++p) {
          if (!levies.Append()) return 2;
          test.send("appended " + std::to_string(levies.RecNo()));
          levies.Put("FILEKEY", billKey(9000 + p, "2015"));
          levies.Put("TAXAMT", 99.0);
          levies.Commit();
          levies.Unlock();
          test.send("levy");
        }
        tables::TableServer parcels(schema(kDave), liveFile(kDave), true, false);
        parcels.GoTo(1);
        if (!parcels.LockCurrentRecord()) return 3;
        parcels.Put("OWN1", "PEER OWNER");
        parcels.Commit();
        test.send("owner");
        return 0;
      } catch (const rt::RuntimeError& e) {
        test.send("stopped: " + e.error().description + " (" + e.error().fileName + ")");
        return e.error().genCode == rt::EG_CORRUPTION ? 4 : 1;
      }
    });
    OtherWrites wrote;
    std::string stop;
    int32_t appended = 0;
    while (std::optional<std::string> line = other.readLine()) {
      if (line->starts_with("appended ")) appended = std::stoi(line->substr(9));
      wrote.levies += *line == "levy";
      wrote.owner = wrote.owner || *line == "owner";
      if (line->starts_with("stopped")) stop = *line;
    }
    const int code = other.finish();
    EXPECT_TRUE(code == 0 || code == 4) << "the other program ended with " << code << "; " << stop;
    if (code == 4 && !wrote.owner && wrote.levies < kPeerLevies) wrote.blank = appended;
    for (const fs::path& journal : journals) fs::rename(fs::path(journal) += ".away", journal);
    return wrote;
  }

  static constexpr int kPeerLevies = 200;

  std::array<std::vector<std::string>, 6> tables() const {
    std::array<std::vector<std::string>, 6> all;
    for (Exchange table : kTables) all[table] = liveTable(table);
    return all;
  }
};

TEST_F(MergeCrash, KilledAtAnyInstantTheNextMergeEndsAsOneUninterruptedMerge) {
  Clock::duration run = mergeInChild(std::nullopt);
  const auto clean = tables();
  std::vector<std::string> sortedLevies = clean[kTaxes];
  for (Exchange table : kTables)
    for (const std::string& key : liveRows(table, {"FILEKEY"})) ASSERT_NE(key, "");

  int respread = 0;
  for (int instant = 1; instant <= 20; ++instant) {
    SCOPED_TRACE("killed at " + std::to_string(instant) + "/21 of the run");
    restore();
    const int before = killed;
    mergeInChild(run * instant / 21);
    if (killed == before && respread < 10) {
      // The merge ended before its kill: it runs faster now than when first timed (a busy
      // machine then). Time it again and spread the kills over that.
      ++respread;
      restore();
      run = mergeInChild(std::nullopt);
      --instant;
      continue;
    }
    const OtherWrites other = otherProgramWrites();
    view.Results("Results :");
    ASSERT_EQ(merge(), merge::MergeOutcome::Merged) << view.Results();
    for (Exchange table : kTables) expectIndexesCurrent(table);
    auto merged = tables();  // no blank rows either, but the other program's
    if (other.blank > 0) {
      ASSERT_LE(other.blank, static_cast<int32_t>(merged[kTaxes].size()));
      merged[kTaxes].erase(merged[kTaxes].begin() + (other.blank - 1));
    }
    const auto peer = std::partition(
        merged[kTaxes].begin(), merged[kTaxes].end(),
        [](const std::string& row) { return row.find("|99.00|") == std::string::npos; });
    EXPECT_EQ(merged[kTaxes].end() - peer, other.levies);
    merged[kTaxes].erase(peer, merged[kTaxes].end());
    std::sort(merged[kTaxes].begin(), merged[kTaxes].end());
    std::sort(sortedLevies.begin(), sortedLevies.end());
    EXPECT_EQ(merged[kTaxes], sortedLevies);
    ASSERT_FALSE(merged[kDave].empty());
    EXPECT_EQ(merged[kDave][0].find("PEER OWNER") != std::string::npos, other.owner)
        << merged[kDave][0];
    if (other.owner) merged[kDave][0] = clean[kDave][0];
    merged[kTaxes] = clean[kTaxes];
    EXPECT_EQ(merged, clean);
    if (HasFailure()) break;
  }
  EXPECT_GE(killed, 10) << "the merge ended before most kills";
}

enum class Cut { Kill, PowerCut };
enum class Then { PeerAppends, PeerAppendsBySize, JournalDamaged };

struct Road {
  const char* name;
  Cut cut;
  Then then;
  unsigned draws = 1;  // of the unsynced pages a power cut keeps, each cut over
};

void PrintTo(const Road& road, std::ostream* out) {
  *out << road.name;
}

// A smaller archive, whose levies the TAXES pass writes in one batch.
class TaxesCommitCut : public MergeCrash, public ::testing::WithParamInterface<Road> {
 protected:
  void SetUp() override { fill(100); }

  // Merges in a child process that ends at the n-th changing call of the first TAXES commit
  // (killed there, or with the power cut); 0: it runs to its end. The number of changing
  // calls of that commit, or 0 when it was cut.
  int mergeCutAt(int at, bool powerCut, unsigned keep = 1) {
    return mergeEndedAt("Taxes.jnl", at, powerCut, keep);
  }

  // The other program appends 200 levies, knowing nothing of journals (ours is out of its sight
  // meanwhile), counting rows by the header or by the file's size.
  void peerAppends(bool bySize) {
    const fs::path journal = rt::hostPath(data + "Taxes.jnl"), away = journal.string() + ".away";
    const bool hidden = fs::exists(journal);
    if (hidden) fs::rename(journal, away);
    Peer peer;
    EXPECT_EQ(peer.run("append " + rt::hostPath(liveFile(kTaxes)).string() + " " +
                       std::to_string(kPeerLevies) + (bySize ? " bysize" : "") +
                       " index=" + rt::hostPath(data + "Taxdtail.ntx").string() +
                       " FILEKEY=" + kPeerKey + " DESC=PEER"),
              "ok");
    if (hidden) fs::rename(away, journal);
  }

  // The live levies in some order; the other program's, and the blank deleted rows settling
  // leaves where the disk lost rows, apart.
  struct Levies {
    std::vector<std::string> merged;
    int others = 0;
    int lost = 0;
  };
  Levies levies() const {
    Levies levies;
    for (std::string& row : liveTable(kTaxes)) {
      if (row.starts_with(kPeerKey))
        ++levies.others;
      else if (row.starts_with("*|"))
        ++levies.lost;
      else
        levies.merged.push_back(std::move(row));
    }
    std::sort(levies.merged.begin(), levies.merged.end());
    return levies;
  }

  static constexpr const char* kPeerKey = "PEER0000000000000000000000002015";
};

// The merge ends at each call of its first TAXES commit; then another program appends levies
// (by the header's count or the file's size), or the journal left behind is cut to half. The
// next merge settles TAXES where its batch could be neither kept nor undone, and merges; so
// does the one after it: the tables are those of one clean merge, with the other program's
// levies beside them (and blank deleted rows where a power cut lost or tore rows the other
// program then counted by the file's size), no row twice, no row part zeros, every index in
// line, no journal left pending.
TEST_P(TaxesCommitCut, TheTwoMergesAfterItGiveOneCleanMergeBesideTheOtherProgramsRows) {
  const Road& road = GetParam();
  ASSERT_GT(mergeCutAt(0, false), 0);
  const auto clean = tables();
  const std::vector<std::string> cleanLevies = levies().merged;
  restore();
  const int calls = mergeCutAt(0, false);
  ASSERT_GT(calls, 8);
  int setAside = 0;
  for (unsigned keep = 1; keep <= road.draws; ++keep)
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE("cut at call " + std::to_string(at) + " of " + std::to_string(calls) +
                   ", pages kept " + std::to_string(keep));
      restore();
      ASSERT_EQ(mergeCutAt(at, road.cut == Cut::PowerCut, keep), 0);
      const fs::path journal = rt::hostPath(data + "Taxes.jnl");
      if (road.then == Then::JournalDamaged) {
        if (fs::exists(journal)) fs::resize_file(journal, fs::file_size(journal) / 2);
      } else {
        peerAppends(road.then == Then::PeerAppendsBySize);
      }
      for (int run = 1; run <= 2; ++run) {
        view.Results("Results :");
        EXPECT_EQ(merge(), merge::MergeOutcome::Merged)
            << "merge " << run << ": " << view.Results();
        setAside += fs::exists(fs::path(journal) += ".settled");
      }
      const auto [merged, others, lost] = levies();
      EXPECT_EQ(merged, cleanLevies);
      EXPECT_EQ(others, road.then == Then::JournalDamaged ? 0 : kPeerLevies);
      if (road.cut == Cut::Kill) {
        EXPECT_EQ(lost, 0);
      }
      auto all = tables();
      all[kTaxes] = clean[kTaxes];
      EXPECT_EQ(all, clean);
      for (Exchange table : kTables) expectIndexesCurrent(table);
      EXPECT_FALSE(fs::exists(journal));
      EXPECT_FALSE(fs::exists(fs::path(journal) += ".kept"));
      if (HasFailure()) return;
    }
  EXPECT_GT(setAside, 0) << "no cut left a batch that could be neither kept nor undone";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, TaxesCommitCut,
    ::testing::Values(
        Road{"KilledThenAnotherProgramAppends", Cut::Kill, Then::PeerAppends},
        Road{"KilledThenAnotherProgramAppendsBySize", Cut::Kill, Then::PeerAppendsBySize},
        Road{"KilledThenTheJournalIsDamaged", Cut::Kill, Then::JournalDamaged},
        Road{"PowerCutThenAnotherProgramAppends", Cut::PowerCut, Then::PeerAppends},
        Road{"PowerCutThenAnotherProgramAppendsBySize", Cut::PowerCut, Then::PeerAppendsBySize, 4},
        Road{"PowerCutThenTheJournalIsDamaged", Cut::PowerCut, Then::JournalDamaged}),
    [](const auto& info) { return std::string(info.param.name); });

// A smaller archive, the power cut inside a commit and then inside its roll-back. A table's pass
// is one batch, however slowly the machine runs.
class RollBackCut : public MergeCrash, public ::testing::WithParamInterface<Exchange> {
 protected:
  void SetUp() override { fill(100); }
  void TearDown() override { db::SetBatchTurn(turn_); }

  // The data folder as `from` holds it: these files and no others.
  void copyTables(const fs::path& from, const fs::path& to) const {
    for (const fs::directory_entry& file : fs::directory_iterator(to))
      if (file.is_regular_file()) fs::remove(file);
    for (const fs::directory_entry& file : fs::directory_iterator(from))
      if (file.is_regular_file()) fs::copy_file(file, to / file.path().filename());
  }

  const std::chrono::milliseconds turn_ = db::SetBatchTurn(std::chrono::hours(1));
};

// The table's first commit ends between its headers, the table's written and an index's not (as
// a power cut that kept the one and lost the other leaves them): the table counts the batch's
// rows, an index does not. The next merge rolls the batch back at its open, and the power goes
// at each call of that roll-back, the disk keeping any of its unsynced pages and sizes. What the
// disk holds then is what a batch cut short leaves: the merge after rolls it back whole and
// merges, giving the tables of one clean merge, nothing set aside, every index in line.
TEST_P(RollBackCut, TheMergeAfterItGivesOneCleanMerge) {
  const tables::TableSchema& table = schema(GetParam());
  const std::string journal = fs::path(table.fileName).replace_extension(".jnl").string();
  const fs::path live = folder("Taxes"), cut = folder("Cut");
  ASSERT_GT(mergeEndedAt(journal, 0, false), 0);
  const auto clean = tables();
  restore();
  const int calls = mergeEndedAt(journal, 0, false);
  ASSERT_GT(calls, 4);
  auto header = [](const fs::path& file) { return readFile(file).substr(0, 32); };
  auto indexHeaderBefore = [&] {
    for (const tables::IndexDef& index : table.indexes)
      if (header(live / index.file) == header(folder("Fresh") / index.file)) return true;
    return false;
  };
  for (int at = calls - 2;; --at) {
    ASSERT_GT(at, 0) << "no end of the commit left the table's header alone";
    restore();
    ASSERT_EQ(mergeEndedAt(journal, at, false), 0);
    if (header(live / table.fileName) != header(folder("Fresh") / table.fileName) &&
        indexHeaderBefore())
      break;
  }
  fs::create_directories(cut);
  copyTables(live, cut);
  const int rollBack = mergeEndedAt(journal, 0, false);
  ASSERT_GT(rollBack, 6);
  for (int at = 1; at <= rollBack; ++at) {
    const unsigned keep = at % 2 == 1 ? 1 : 2;  // two draws of the pages kept, in turn
    SCOPED_TRACE("roll-back cut at call " + std::to_string(at) + " of " + std::to_string(rollBack) +
                 ", pages kept " + std::to_string(keep));
    copyTables(cut, live);
    ASSERT_EQ(mergeEndedAt(journal, at, true, keep), 0);
    view.Results("Results :");
    ASSERT_EQ(merge(), merge::MergeOutcome::Merged) << view.Results();
    EXPECT_EQ(tables(), clean);
    for (Exchange each : kTables) expectIndexesCurrent(each);
    EXPECT_FALSE(fs::exists(live / journal));
    EXPECT_FALSE(fs::exists(live / (journal + ".kept")));
    if (HasFailure()) break;
  }
}

// The merge killed at each call of the bills' commit (one batch), another program appending
// three bills with the indexes open (or stopping at an index the kill left torn), settling: each
// index of the bills that settling rebuilt is as large as a fresh index of the same rows (its
// pages packed as a fresh build packs them); one in line with the table is left as it was,
// grown by its inserts as a clean merge grows it.
TEST_F(MergeCrash, SettlingRebuildsIndexesNoLargerThanFreshOnes) {
  const std::chrono::milliseconds turn = db::SetBatchTurn(std::chrono::hours(1));
  const rt::AtScopeEnd again([&] { db::SetBatchTurn(turn); });
  const tables::TableSchema& bills = schema(kArlmyr);
  const std::string journal = fs::path(bills.fileName).replace_extension(".jnl").string();
  const fs::path live = folder("Taxes"), fresh = folder("Rebuilt");
  const int calls = mergeEndedAt(journal, 0, false);
  ASSERT_GT(calls, 4);
  int settled = 0, rebuilt = 0;
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at) + " of " + std::to_string(calls));
    restore();
    ASSERT_EQ(mergeEndedAt(journal, at, false), 0);
    const fs::path left = live / journal, away = left.string() + ".away";
    const bool hidden = fs::exists(left);
    if (hidden) fs::rename(left, away);
    std::string command = "append " + (live / bills.fileName).string() + " 3";
    for (const tables::IndexDef& index : bills.indexes)
      command += " index=" + (live / index.file).string();
    // A kill inside the commit may leave an index torn: the other program stops there.
    const std::string answer = Peer().run(command + " FILEKEY=PEER TAXYR=2015 DESCCODE=01");
    EXPECT_TRUE(answer == "ok" || answer.find("Damaged index") != std::string::npos) << answer;
    if (hidden) fs::rename(away, left);
    std::map<std::string_view, std::string> unsettled;
    for (const tables::IndexDef& index : bills.indexes)
      unsettled[index.file] = test::readFile(live / index.file);
    {
      tables::TableServer table(bills, liveFile(kArlmyr), true, false);
      ASSERT_TRUE(table.Settle()) << table.Status().Description();
    }
    if (!fs::exists(live / (journal + ".settled"))) continue;
    ++settled;
    expectIndexesCurrent(kArlmyr);  // nothing of the new trees was cut away
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    fs::copy_file(live / bills.fileName, fresh / bills.fileName);
    db::DbServer rows((fresh / bills.fileName).string(), false, false);
    for (const tables::IndexDef& index : bills.indexes) {
      ASSERT_TRUE(rows.CreateOrder((fresh / index.file).string(), index.key));
      if (test::readFile(live / index.file) == unsettled[index.file]) continue;  // in line
      ++rebuilt;
      EXPECT_EQ(fs::file_size(live / index.file), fs::file_size(fresh / index.file)) << index.file;
      const db::NtxHeader header = db::NtxIndex(live / index.file, true, true).header();
      EXPECT_EQ(test::packingProblems(test::ntxShape(live / index.file), header.maxItems,
                                      header.halfPage),
                "")
          << index.file;
    }
  }
  EXPECT_GT(settled, 0) << "no kill left a batch to settle";
  EXPECT_GT(rebuilt, 0) << "no kill left an index to rebuild";
}

INSTANTIATE_TEST_SUITE_P(Tables, RollBackCut, ::testing::Values(kTaxes, kArlmyr),
                         [](const auto& info) {
                           return std::string(MergeFixture::schema(info.param).className);
                         });

}  // namespace
}  // namespace test
