// Recovery of a batch whose writer died: it never destroys what another program wrote since,
// applies only the table's own whole journal under the writers' locks, and keeps (renamed
// aside) and reports a journal it does not apply.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/db/db_server.h"
#include "platform/db/journal.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLive = 20;       // rows before the batch
constexpr int kBatchRows = 60;  // rows the dying batch appends

using dbtest::inChild;
int exitCode(test::ChildProcess child) {
  return child.finish();
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class Recovery : public testing::Test {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(false);
    prepare("c");
  }
  void TearDown() override { rt::SetDeleted(hide_); }

  // A fresh table of kLive rows in its own folder.
  void prepare(const std::string& folder) {
    dir_ = root_.drive('c') / folder;
    fs::create_directories(dir_);
    dbtest::createRoll(dir_);
    auto server = dbtest::openRoll(dir_);
    for (int i = 1; i <= kLive; ++i) dbtest::appendRow(*server, i);
  }

  // The folder as it was: these files and no others.
  void putBack(const std::map<std::string, std::string>& before) {
    for (const auto& entry : fs::directory_iterator(dir_))
      if (!before.count(entry.path().filename().string())) fs::remove(entry.path());
    for (const auto& [name, bytes] : before) root_.write(dir_ / name, bytes);
  }

  // A child writes one batch (appends rows, renames records 1 to 5) and ends at the n-th
  // changing call of its commit (killed there, or with the power cut); 0: it runs to its end;
  // -1: the power is cut once the commit has returned. Returns the number of changing calls of
  // the whole commit, or 0 when it was cut.
  int writeBatch(int cutAt, bool loseUnsynced = false) {
    int code = exitCode(inChild([&] {
      auto server = dbtest::openRoll(dir_);
      if (!server->Used() || !server->BeginBatch()) return 1;
      for (int i = 1; i <= kBatchRows; ++i) dbtest::appendRow(*server, 1000 + i);
      for (int r = 1; r <= 5; ++r) {
        server->GoTo(r);
        server->FieldPut("NAME", rt::Value("BATCH"));
        server->Commit();
      }
      dbtest::PowerCut cut(dir_, cutAt, loseUnsynced);
      dbtest::UseStorage use(cut);
      if (!server->EndBatch()) return 2;
      if (cutAt < 0) cut.cut();
      return 100 + cut.calls();
    }));
    EXPECT_TRUE(code == 0 || code > 100) << "batch writer ended with " << code;
    return code > 100 ? code - 100 : 0;
  }

  void peerAppends(int rows) { EXPECT_EQ(dbtest::peerAppends(dir_, 10000, rows).written, rows); }

  std::multiset<std::string> keys(const std::string& prefix) const {
    std::multiset<std::string> found;
    db::DbServer table((dir_ / "roll.dbf").string(), true, true);
    for (table.GoTop(); !table.EoF(); table.Skip(1))
      if (table.FieldGet("KEY").string().starts_with(prefix))
        found.insert(table.FieldGet("KEY").string());
    return found;
  }

  // Every file of the folder, by name.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(dir_))
      all[entry.path().filename().string()] = test::readFile(entry.path());
    return all;
  }

  // The open fails naming the table and the journal kept aside; nothing but the journal's name
  // changed; the next open goes on from the files as they are.
  void expectKeptAside(const std::map<std::string, std::string>& before) {
    {
      db::DbServer server((dir_ / "roll.dbf").string(), true, false);
      EXPECT_FALSE(server.Used());
      const std::string status = server.Status().Description();
      EXPECT_NE(status.find("roll.jnl.kept"), std::string::npos) << status;
      EXPECT_NE(status.find("roll.dbf"), std::string::npos) << status;
    }
    std::map<std::string, std::string> now = files();
    ASSERT_TRUE(now.count("roll.jnl.kept"));
    now["roll.jnl"] = now["roll.jnl.kept"];
    now.erase("roll.jnl.kept");
    EXPECT_TRUE(now == before) << "written while the journal was set aside";
  }

  test::TempRoot root_;
  fs::path dir_;
  bool hide_ = false;
};

// Killed with its journal on disk: before its first write, or with everything written but the
// journal's removal. Another program then appends 200 rows. (Killed half way, the indexes
// could be left behind the table; the open says so.)
TEST_F(Recovery, AnotherProgramsRowsWrittenAfterAKillAreKept) {
  const int calls = writeBatch(0);
  ASSERT_GT(calls, 8);
  for (int cutAt : {5, calls - 1}) {
    SCOPED_TRACE("killed at call " + std::to_string(cutAt) + " of " + std::to_string(calls));
    prepare("at" + std::to_string(cutAt));
    ASSERT_EQ(writeBatch(cutAt), 0);
    ASSERT_TRUE(fs::exists(dir_ / "roll.jnl"));
    peerAppends(200);
    expectKeptAside(files());
    EXPECT_EQ(keys("PEER").size(), 200u);
    EXPECT_EQ(dbtest::checkIndexes(dir_), "");
    auto server = dbtest::openRoll(dir_);
    EXPECT_TRUE(server->Used()) << server->Status().Description();
  }
}

// Without another program in between, the batch is rolled back at whatever call it was killed,
// or kept when it was written whole.
TEST_F(Recovery, AKilledBatchIsRolledBackOrKeptWhole) {
  const auto before = files();
  const int calls = writeBatch(0);
  for (int cutAt = 1; cutAt <= calls; ++cutAt) {
    SCOPED_TRACE("killed at call " + std::to_string(cutAt));
    putBack(before);
    ASSERT_EQ(writeBatch(cutAt), 0);
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->Used()) << server->Status().Description();
    const bool whole = server->RecCount() == kLive + kBatchRows;
    EXPECT_TRUE(whole || server->RecCount() == kLive);
    server.reset();
    EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
    EXPECT_EQ(dbtest::checkIndexes(dir_), "");
    if (!whole) {  // the journal's passing name may stay behind; nothing else
      auto now = files();
      now.erase("roll.jnl.new");
      EXPECT_TRUE(now == before);
    }
    if (cutAt >= calls - 1) {
      EXPECT_TRUE(whole);
    }
  }
}

// The power goes at each call of a commit: what is durable is one state or the other (or, cut
// before the journal was synced, a torn journal that is set aside with the files untouched),
// and a commit that returned is durable, its journal's removal included.
TEST_F(Recovery, APowerCutLeavesTheBatchWholeOrUndone) {
  const auto before = files();
  const int calls = writeBatch(0);
  for (int cutAt = 1; cutAt <= calls + 1; ++cutAt) {
    SCOPED_TRACE("power cut at call " + std::to_string(cutAt));
    putBack(before);
    ASSERT_EQ(writeBatch(cutAt > calls ? -1 : cutAt, true), 0);
    if (cutAt > calls) {
      EXPECT_FALSE(fs::exists(dir_ / "roll.jnl")) << "the journal's removal was not durable";
    }
    auto server = dbtest::openRoll(dir_);
    if (!server->Used()) {  // cut before the journal was synced: it is torn, no file changed
      const std::string status = server->Status().Description();
      EXPECT_NE(status.find("its journal is damaged"), std::string::npos) << status;
      auto now = files();
      now.erase("roll.jnl.kept");
      EXPECT_TRUE(now == before);
      server = dbtest::openRoll(dir_);
    }
    ASSERT_TRUE(server->Used()) << server->Status().Description();
    const int32_t count = server->RecCount();
    EXPECT_TRUE(count == kLive || count == kLive + kBatchRows) << count;
    if (cutAt > calls) {
      EXPECT_EQ(count, kLive + kBatchRows);
    }
    server.reset();
    EXPECT_EQ(dbtest::checkIndexes(dir_), "");
  }
}

struct Planted {
  const char* name;
  // Puts a journal (and whatever goes with it) into the folder.
  std::function<void(const fs::path& dir)> plant;
};

void PrintTo(const Planted& planted, std::ostream* out) {
  *out << planted.name;
}

// A journal of the table's own files with one region, well formed.
std::string journalFor(const std::string& table, const std::string& file, uint64_t size) {
  db::Journal j;
  j.table = table;
  j.files.push_back({table, size, size});
  if (file != table) j.files.push_back({file, 1000, 1000});
  const std::string bytes(16, 'X');
  db::JournalRegion region;
  region.file = static_cast<uint16_t>(j.files.size() - 1);
  region.offset = 100;
  region.length = bytes.size();
  region.before = std::string_view("0123456789abcdef");
  region.after.push_back(db::fingerprint(bytes));
  j.regions.push_back(region);
  return db::encodeJournal(j);
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class ForeignJournal : public Recovery, public testing::WithParamInterface<Planted> {};

// A journal that is damaged, unreadable, names other files or finds the table cut short is
// kept aside and reported; nothing is written, nothing outside the folder is touched.
TEST_P(ForeignJournal, IsKeptAsideAndReported) {
  const fs::path outside = root_.drive('d') / "outside.dbf";
  fs::create_directories(outside.parent_path());
  writeFile(outside, std::string(4000, 'O'));
  writeFile(dir_ / "Dave.DBF", std::string(4000, 'D'));
  GetParam().plant(dir_);
  const auto before = files();
  dbtest::FaultyStorage unreadable(dbtest::Call::Open, 1, "roll.jnl", true);
  {
    std::optional<dbtest::UseStorage> use;
    if (std::string(GetParam().name) == "Unreadable") use.emplace(unreadable);
    expectKeptAside(before);
  }
  EXPECT_EQ(test::readFile(outside), std::string(4000, 'O'));
  if (fs::file_size(dir_ / "roll.dbf") > 1000) {
    auto server = dbtest::openRoll(dir_);
    EXPECT_TRUE(server->Used()) << server->Status().Description();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignJournal,
    testing::Values(
        Planted{"TwentySixBytes",
                [](const fs::path& dir) { writeFile(dir / "roll.jnl", std::string(26, 'J')); }},
        Planted{"NamesAFileOutsideTheFolder",
                [](const fs::path& dir) {
                  std::string j =
                      journalFor("roll.dbf", "roll.dbf", fs::file_size(dir / "roll.dbf"));
                  const std::string name = "../drive_d/outside.dbf";
                  db::Journal parsed = *db::decodeJournal(j);
                  parsed.files.push_back({name, 10, 10});
                  writeFile(dir / "roll.jnl", db::encodeJournal(parsed));
                }},
        Planted{"NamesAnotherTable",
                [](const fs::path& dir) {
                  writeFile(dir / "roll.jnl", journalFor("Dave.DBF", "Dave.DBF", 1000));
                }},
        Planted{"NamesAnotherTablesFile",
                [](const fs::path& dir) {
                  writeFile(dir / "roll.jnl",
                            journalFor("roll.dbf", "Dave.DBF", fs::file_size(dir / "roll.dbf")));
                }},
        Planted{"Unreadable",
                [](const fs::path& dir) {
                  writeFile(dir / "roll.jnl",
                            journalFor("roll.dbf", "roll.dbf", fs::file_size(dir / "roll.dbf")));
                }},
        Planted{"TableShorterThanTheJournalSays",
                [](const fs::path& dir) {
                  writeFile(dir / "roll.jnl",
                            journalFor("roll.dbf", "roll.dbf", fs::file_size(dir / "roll.dbf")));
                  fs::resize_file(dir / "roll.dbf", 1000);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// One process rolls back a dead writer's batch while others open the table and write a
// batch each: every batch reported written is there in the end.
TEST_F(Recovery, BatchesWrittenBesideARollBackStay) {
  constexpr int kRounds = 12, kWriters = 3;
  const int calls = writeBatch(0);
  int next = 5000;
  std::multiset<std::string> reported;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(writeBatch(5 + round % (calls - 6)), 0);
    std::vector<std::pair<test::ChildProcess, int>> writers;
    for (int w = 0; w < kWriters; ++w, next += 10) {
      const int first = next;
      writers.emplace_back(inChild([&] {
                             auto server = dbtest::openRoll(dir_);
                             if (!server->Used() || !server->BeginBatch()) return 1;
                             for (int i = 0; i < 10; ++i) {
                               server->Append();
                               server->FieldPut("KEY",
                                                rt::Value("RACE" + std::to_string(first + i)));
                               server->Commit();
                             }
                             return server->EndBatch() ? 0 : 2;
                           }),
                           first);
    }
    for (auto& [child, first] : writers)
      if (child.finish() == 0)
        for (int i = 0; i < 10; ++i) reported.insert("RACE" + std::to_string(first + i));
  }
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(server->Used()) << server->Status().Description();
  server.reset();
  std::multiset<std::string> found;
  for (const std::string& key : keys("RACE")) found.insert(trimmed(key));
  EXPECT_EQ(found, reported);
  EXPECT_GT(reported.size(), 0u);
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

}  // namespace
