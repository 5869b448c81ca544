// The merge killed at any instant, then another program writes: the next open rolls the
// unfinished batch back (or keeps its journal aside when the other program wrote over it),
// the other program's rows are all kept, and merging again gives the tables of one
// uninterrupted merge beside them.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/db/db_server.h"
#include "platform/db/storage.h"
#include "platform/rt/paths.h"
#include "tables/core/table_server.h"
#include "tests/merge/merge_fixture.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Exchange kTables[] = {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew};

class MergeCrash : public MergeFixture {
 protected:
  // Live parcels [0, 1000) with a bill each; the archive's [500, 1500): half known, half new,
  // each with a bill, three levies (two of them identical), an exemption and payments.
  MergeCrash() {
    std::vector<Row> parcels, bills;
    for (int p = 0; p < 1000; ++p) {
      parcels.push_back(parcel(p));
      bills.push_back({{"FILEKEY", parcelKey(p)}, {"TAXYR", "2015"}, {"DESCCODE", "01"}});
    }
    addLive(kDave, parcels);
    addLive(kArlmyr, bills);
    std::array<std::vector<Row>, 6> copies;
    for (int p = 500; p < 1500; ++p) {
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

  // Another program, which knows nothing of journals (they are out of its sight meanwhile):
  // appends levies of parcels the archive does not hold and renames the owner of parcel 0.
  void otherProgramWrites() {
    std::vector<fs::path> journals;
    for (const fs::directory_entry& file : fs::directory_iterator(folder("Taxes")))
      if (file.path().extension() == ".jnl") journals.push_back(file.path());
    for (const fs::path& journal : journals) fs::rename(journal, fs::path(journal) += ".away");
    const pid_t child = fork();
    if (child == 0) {
      int code = 1;
      try {
        tables::TableServer levies(schema(kTaxes), liveFile(kTaxes), true, false);
        for (int p = 0; p < kPeerLevies; ++p) {
          if (!levies.Append()) _exit(2);
          levies.Put("FILEKEY", billKey(9000 + p, "2015"));
          levies.Put("TAXAMT", 99.0);
          levies.Commit();
          levies.Unlock();
        }
        tables::TableServer parcels(schema(kDave), liveFile(kDave), true, false);
        parcels.GoTo(1);
        code = parcels.LockCurrentRecord() ? 0 : 3;
        parcels.Put("OWN1", "PEER OWNER");
        parcels.Commit();
      } catch (...) {
      }
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const fs::path& journal : journals) fs::rename(fs::path(journal) += ".away", journal);
  }

  // Opens each live table: a journal kept aside is said so, and the table's indexes are built
  // again where the open says they may need it, as the office would.
  void openEach() {
    for (Exchange table : kTables) {
      db::DbServer open(liveFile(table), true, true);  // settles an unfinished batch
      if (open.Used()) continue;
      const std::string status = open.Status().Description();
      ASSERT_NE(status.find(".jnl.kept"), std::string::npos) << status;
      if (status.find("rebuilding") != std::string::npos) {
        db::DbServer rebuild(liveFile(table), false, false);
        for (const tables::IndexDef& index : schema(table).indexes)
          ASSERT_TRUE(rebuild.CreateOrder(data + std::string(index.file), index.key));
      }
      db::DbServer again(liveFile(table), true, true);
      ASSERT_TRUE(again.Used()) << again.Status().Description();
    }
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
    otherProgramWrites();
    openEach();
    for (Exchange table : kTables) expectIndexesCurrent(table);
    view.Results("Results :");
    ASSERT_EQ(merge(), merge::MergeOutcome::Merged) << view.Results();
    auto merged = tables();  // no blank rows either
    const auto peer = std::partition(
        merged[kTaxes].begin(), merged[kTaxes].end(),
        [](const std::string& row) { return row.find("|99.00|") == std::string::npos; });
    EXPECT_EQ(merged[kTaxes].end() - peer, kPeerLevies);
    merged[kTaxes].erase(peer, merged[kTaxes].end());
    std::sort(merged[kTaxes].begin(), merged[kTaxes].end());
    std::sort(sortedLevies.begin(), sortedLevies.end());
    EXPECT_EQ(merged[kTaxes], sortedLevies);
    ASSERT_FALSE(merged[kDave].empty());
    EXPECT_NE(merged[kDave][0].find("PEER OWNER"), std::string::npos) << merged[kDave][0];
    merged[kDave][0] = clean[kDave][0];
    merged[kTaxes] = clean[kTaxes];
    EXPECT_EQ(merged, clean);
    if (HasFailure()) break;
  }
  EXPECT_GE(killed, 10) << "the merge ended before most kills";
}

// Ends the process at its first write to a table file while that table's journal is on disk:
// a merge killed between journaling a batch and writing it.
class KilledAfterTheJournal : public db::Storage {
 public:
  explicit KilledAfterTheJournal(fs::path table) : table_(std::move(table)) {}
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    std::error_code error;
    if (fs::equivalent("/proc/self/fd/" + std::to_string(fd), table_, error) &&
        fs::exists(fs::path(table_).replace_extension(".jnl")))
      _exit(9);
    return Storage::pwritev(fd, pieces, count, offset);
  }

 private:
  fs::path table_;
};

// The merge dies with the TAXES journal on disk; another program appends 200 levies; the next
// merge stops naming TAXES and the journal it keeps, the 200 rows stay, and the merge after it
// ends as one uninterrupted merge beside them.
TEST_F(MergeCrash, AnotherProgramsLeviesAfterAKilledTaxesBatchAreKept) {
  mergeInChild(std::nullopt);
  const auto clean = tables();
  restore();
  const fs::path taxes = rt::hostPath(liveFile(kTaxes));
  const pid_t child = fork();
  if (child == 0) {
    KilledAfterTheJournal storage(taxes);
    db::SetStorage(&storage);
    merge();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
  ASSERT_TRUE(fs::exists(fs::path(taxes).replace_extension(".jnl")));
  otherProgramWrites();
  view.Results("Results :");
  EXPECT_EQ(merge(), merge::MergeOutcome::Stopped);
  EXPECT_NE(view.Results().find("Merge stopped: the live table TAXES did not open"),
            std::string::npos)
      << view.Results();
  EXPECT_NE(view.Results().find("Taxes.jnl.kept"), std::string::npos) << view.Results();
  const auto peerLevies = [&] {
    auto rows = liveRows(kTaxes, {"TAXAMT"});
    return std::count(rows.begin(), rows.end(), "99.00");
  };
  EXPECT_EQ(peerLevies(), kPeerLevies);
  view.Results("Results :");
  ASSERT_EQ(merge(), merge::MergeOutcome::Merged) << view.Results();
  EXPECT_EQ(peerLevies(), kPeerLevies);
  EXPECT_EQ(liveTable(kTaxes).size(), clean[kTaxes].size() + kPeerLevies);
  for (Exchange table : kTables) expectIndexesCurrent(table);
}

}  // namespace
}  // namespace test
