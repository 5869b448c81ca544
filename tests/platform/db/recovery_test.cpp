// Recovery of a batch whose writer died: it never destroys what another program wrote since,
// applies only the table's own whole journal under the writers' locks, and sets aside a
// journal it does not apply as the table's kept one; the table is then settled (its indexes
// brought in line with its rows) before it takes a batch again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/db/ntx_shape.h"
#include "tests/support/peer_process.h"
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
  // changing call of its commit (killed there, or with the power cut keeping `keep` of the
  // unsynced writes); 0: it runs to its end; -1: the power is cut once the commit has returned.
  // Returns the number of changing calls of the whole commit, or 0 when it was cut.
  int writeBatch(int cutAt, bool loseUnsynced = false, unsigned keep = 1, int rows = kBatchRows) {
    const dbtest::SharedCount calls;
    const int code = exitCode(inChild([&] {
      auto server = dbtest::openRoll(dir_);
      if (!server->Used() || !server->BeginBatch()) return 1;
      for (int i = 1; i <= rows; ++i) dbtest::appendRow(*server, 1000 + i);
      for (int r = 1; r <= 5; ++r) {
        server->GoTo(r);
        server->FieldPut("NAME", rt::Value("BATCH"));
        server->Commit();
      }
      dbtest::PowerCut cut(dir_, cutAt, loseUnsynced, {}, keep);
      dbtest::UseStorage use(cut);
      if (!server->EndBatch()) return 2;
      if (cutAt < 0) cut.cut();
      *calls = cut.calls();
      return 3;
    }));
    EXPECT_TRUE(code == 0 || code == 3) << "batch writer ended with " << code;
    return code == 3 ? *calls : 0;
  }

  // A child opens the table (rolling back the journal it finds) and the power goes at the n-th
  // changing call, the disk keeping `keep` of the unsynced writes; 0: it runs to its end. Returns
  // the number of changing calls of the open, or 0 when it was cut.
  int openCut(int cutAt, unsigned keep) {
    const dbtest::SharedCount calls;
    const int code = exitCode(inChild([&] {
      dbtest::PowerCut cut(dir_, cutAt, true, {}, keep);
      dbtest::UseStorage use(cut);
      db::DbServer open((dir_ / "roll.dbf").string(), true, false);
      *calls = cut.calls();
      return open.Used() ? 3 : 1;
    }));
    EXPECT_TRUE(code == 0 || code == 3) << "the open ended with " << code;
    return code == 3 ? *calls : 0;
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

  // Every regular file of the folder, by name.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (fs::is_regular_file(entry.symlink_status()))
        all[entry.path().filename().string()] = test::readFile(entry.path());
    return all;
  }

  std::string indexBytes() const {
    std::string bytes;
    for (const dbtest::IndexDef& index : dbtest::rollIndexes())
      bytes += test::readFile(dir_ / index.file);
    return bytes;
  }

  bool present(const char* name) const {
    std::error_code error;
    return fs::exists(fs::symlink_status(dir_ / name, error));
  }

  // The open sets the journal aside as the table's kept one and changes nothing else; the
  // table opens and is unsettled.
  void expectSetAside(const std::map<std::string, std::string>& before) {
    {
      db::DbServer server((dir_ / "roll.dbf").string(), true, false);
      EXPECT_TRUE(server.Used()) << server.Status().Description();
    }
    EXPECT_FALSE(present("roll.jnl"));
    ASSERT_TRUE(present("roll.jnl.kept"));
    std::map<std::string, std::string> now = files();
    if (now.count("roll.jnl.kept")) {
      now["roll.jnl"] = now["roll.jnl.kept"];
      now.erase("roll.jnl.kept");
    }
    EXPECT_TRUE(now == before) << "written while the journal was set aside";
  }

  // Settles the table: its kept journal becomes the settled one, and every index holds the
  // keys of its rows.
  void expectSettled() {
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->Used()) << server->Status().Description();
    EXPECT_TRUE(server->Settle()) << server->Status().Description();
    server.reset();
    EXPECT_FALSE(present("roll.jnl.kept"));
    EXPECT_FALSE(present("roll.jnl"));
    EXPECT_EQ(dbtest::checkIndexes(dir_), "");
  }

  void settleAfterAPeerAppendsBySize(int& tornCuts);

  test::TempRoot root_;
  fs::path dir_;
  bool hide_ = false;
};

enum class Cut { Kill, PowerCut };
enum class Then { PeerAppends, JournalDamaged };

struct Road {
  const char* name;
  Cut cut;
  Then then;
};

void PrintTo(const Road& road, std::ostream* out) {
  *out << road.name;
}

class Unsettled : public Recovery, public testing::WithParamInterface<Road> {};

// The batch ends at each call of its commit (killed, or with the power cut); then another
// program appends 200 rows, or the journal left behind is cut to half. The next open keeps the
// other program's rows, rolls back or keeps what it can, and sets aside what it cannot; the
// table is settled: every index holds the keys of its rows, the batch's 60 rows are all there
// or none, nothing is blank.
TEST_P(Unsettled, AfterEachCallOfTheCommitTheTableIsSettledWithEveryRowInItsIndexes) {
  const Road& road = GetParam();
  const auto before = files();
  const int calls = writeBatch(0);
  ASSERT_GT(calls, 8);
  int setAside = 0, rebuilt = 0;
  for (int cutAt = 1; cutAt <= calls; ++cutAt) {
    SCOPED_TRACE("cut at call " + std::to_string(cutAt) + " of " + std::to_string(calls));
    putBack(before);
    ASSERT_EQ(writeBatch(cutAt, road.cut == Cut::PowerCut), 0);
    if (road.then == Then::PeerAppends) {
      peerAppends(200);
    } else if (fs::exists(dir_ / "roll.jnl")) {
      fs::resize_file(dir_ / "roll.jnl", fs::file_size(dir_ / "roll.jnl") / 2);
    }
    {
      db::DbServer open((dir_ / "roll.dbf").string(), true, false);
      ASSERT_TRUE(open.Used()) << open.Status().Description();
    }
    setAside += present("roll.jnl.kept");
    const std::string indexBytes = this->indexBytes();
    expectSettled();
    rebuilt += this->indexBytes() != indexBytes;  // one was not in line: a new tree
    EXPECT_EQ(keys("PEER").size(), road.then == Then::PeerAppends ? 200u : 0u);
    const size_t rows = keys("K").size();  // the live rows and the batch's
    EXPECT_TRUE(rows == kLive || rows == kLive + kBatchRows) << rows;
    if (HasFailure()) break;
  }
  EXPECT_GT(setAside, 0);
  EXPECT_GT(rebuilt, 0) << "no cut left an index behind its table";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, Unsettled,
    testing::Values(Road{"KilledThenAnotherProgramAppends", Cut::Kill, Then::PeerAppends},
                    Road{"PowerCutThenAnotherProgramAppends", Cut::PowerCut, Then::PeerAppends},
                    Road{"KilledThenTheJournalIsDamaged", Cut::Kill, Then::JournalDamaged},
                    Road{"PowerCutThenTheJournalIsDamaged", Cut::PowerCut, Then::JournalDamaged}),
    [](const auto& info) { return std::string(info.param.name); });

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

// The power goes at each call of a commit, the disk keeping none, all or some of the unsynced
// pages of each file, in any order: what is durable is one state or the other (or, cut before
// the journal was synced, a torn journal that is set aside with the files untouched), and a
// commit that returned is durable, its journal's removal included.
TEST_F(Recovery, APowerCutLeavesTheBatchWholeOrUndone) {
  const auto before = files();
  const int calls = writeBatch(0);
  for (unsigned keep : {dbtest::kKeepNone, dbtest::kKeepAll, 1u, 2u, 3u, 4u, 5u, 6u})
    for (int cutAt = 1; cutAt <= calls + 1; ++cutAt) {
      SCOPED_TRACE("power cut at call " + std::to_string(cutAt) + ", pages kept " +
                   std::to_string(keep));
      putBack(before);
      ASSERT_EQ(writeBatch(cutAt > calls ? -1 : cutAt, true, keep), 0);
      if (cutAt > calls) {
        EXPECT_FALSE(fs::exists(dir_ / "roll.jnl")) << "the journal's removal was not durable";
      }
      auto server = dbtest::openRoll(dir_);
      ASSERT_TRUE(server->Used()) << server->Status().Description();
      if (present("roll.jnl.kept")) {  // cut before the journal was synced: it is torn, no file
        auto now = files();            // changed
        now.erase("roll.jnl.kept");
        EXPECT_TRUE(now == before);
        EXPECT_TRUE(server->Settle()) << server->Status().Description();
      }
      const int32_t count = server->RecCount();
      EXPECT_TRUE(count == kLive || count == kLive + kBatchRows) << count;
      if (cutAt > calls) {
        EXPECT_EQ(count, kLive + kBatchRows);
      }
      server.reset();
      EXPECT_EQ(dbtest::checkIndexes(dir_), "");
      if (HasFailure()) return;
    }
}

// A disk that keeps writes out of order can keep a batch's headers (the table's record count,
// the indexes' roots) and nothing else of it: killed right after its journal stood, nothing of
// the files written, then the batch's headers put in place, the batch is rolled back and the
// table opens as it was.
TEST_F(Recovery, HeadersKeptWithoutTheRowsTheyCountAreRolledBack) {
  const auto before = files();
  writeBatch(0);
  const auto after = files();
  int planted = 0;
  for (int cutAt = 1;; ++cutAt) {
    SCOPED_TRACE("killed at call " + std::to_string(cutAt));
    putBack(before);
    if (writeBatch(cutAt) != 0) break;  // it ran to its end
    auto now = files();
    now.erase("roll.jnl");
    now.erase("roll.jnl.new");
    if (!present("roll.jnl") || now != before) continue;
    for (const auto& [name, bytes] : before)
      if (name.ends_with(".dbf") || name.ends_with(".ntx"))
        std::fstream(dir_ / name, std::ios::in | std::ios::out | std::ios::binary)
            << after.at(name).substr(0, 32);
    ++planted;
    {
      auto server = dbtest::openRoll(dir_);
      ASSERT_TRUE(server->Used()) << server->Status().Description();
      EXPECT_EQ(server->RecCount(), kLive);
    }
    EXPECT_FALSE(present("roll.jnl.kept"));
    now = files();
    now.erase("roll.jnl.new");
    EXPECT_TRUE(now == before);
  }
  EXPECT_GT(planted, 0);
}

// Another program leaves an index's header as the killed batch would have written it, beside
// some of the batch's pages in that index written and some not: a commit writes a file's header
// once the rest of it is on disk, so the batch did not write it. The journal is not applied over
// the other program's write; it is set aside.
TEST_F(Recovery, AHeaderAsTheBatchWouldWriteItBesideHalfItsPagesIsAnotherProgramsWrite) {
  const auto before = files();
  writeBatch(0);
  const auto after = files();
  const std::string index = dbtest::rollIndexes().front().file;
  const std::string& old = before.at(index);
  const std::string& now = after.at(index);
  // The batch's pages of the index, past its header, that it changed.
  std::vector<size_t> pages;
  for (size_t at = 1024; at < now.size(); at += 1024)
    if (at >= old.size() || old.compare(at, 1024, now, at, 1024) != 0) pages.push_back(at);
  ASSERT_GE(pages.size(), 2u);
  int planted = 0;
  for (int cutAt = 1;; ++cutAt) {
    SCOPED_TRACE("killed at call " + std::to_string(cutAt));
    putBack(before);
    if (writeBatch(cutAt) != 0) break;
    if (!present("roll.jnl") || files()[index] != old) continue;
    std::fstream file(dir_ / index, std::ios::in | std::ios::out | std::ios::binary);
    file << now.substr(0, 1024);
    file.seekp(static_cast<std::streamoff>(pages.front()));
    file << now.substr(pages.front(), 1024);
    file.close();
    ++planted;
    expectSetAside(files());
  }
  EXPECT_GT(planted, 0);
}

// The batch ends between its headers, the table's written and an index's not (as a power cut
// that kept the one and lost the other leaves them): the table counts the batch's rows, an index
// does not. The power goes inside the roll-back the next open makes, at each of its calls, the
// disk keeping any of the unsynced pages and sizes; and again inside the open after it. What the
// disk holds is what a batch cut short leaves: the open after rolls the batch back whole (or
// keeps it, where the disk kept all of it), nothing set aside, the table opens with its rows
// counted and each index in line.
TEST_F(Recovery, APowerCutInsideTheRollBackLeavesTheBatchToBeRolledBackWhole) {
  const auto before = files();
  const int calls = writeBatch(0);
  auto header = [](const std::string& bytes) { return bytes.substr(0, 32); };
  auto indexHeaderBefore = [&] {
    for (const dbtest::IndexDef& index : dbtest::rollIndexes())
      if (header(test::readFile(dir_ / index.file)) == header(before.at(index.file))) return true;
    return false;
  };
  for (int at = calls - 2;; --at) {
    ASSERT_GT(at, calls / 2) << "no end of the commit left the table's header alone";
    putBack(before);
    ASSERT_EQ(writeBatch(at), 0);
    if (header(test::readFile(dir_ / "roll.dbf")) != header(before.at("roll.dbf")) &&
        indexHeaderBefore())
      break;
  }
  const auto cut = files();
  const int rollBackCalls = openCut(0, 0);
  ASSERT_GT(rollBackCalls, 6);
  int rolledBack = 0;
  for (int at = 1; at <= rollBackCalls; ++at) {
    const unsigned keep = at % 2 == 1 ? 1 : 2;  // two draws of the pages kept, in turn
    SCOPED_TRACE("roll-back cut at call " + std::to_string(at) + " of " +
                 std::to_string(rollBackCalls) + ", pages kept " + std::to_string(keep));
    putBack(cut);
    ASSERT_EQ(openCut(at, keep), 0);
    openCut(at, 3);  // cut again at the same step of the next roll-back
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->Used()) << server->Status().Description();
    EXPECT_FALSE(present("roll.jnl.kept")) << "the batch's own images set aside";
    EXPECT_FALSE(present("roll.jnl"));
    const int32_t count = server->RecCount();
    EXPECT_TRUE(count == kLive || count == kLive + kBatchRows) << count;
    rolledBack += count == kLive;
    server.reset();
    EXPECT_EQ(dbtest::checkIndexes(dir_), "");
    if (HasFailure()) return;
  }
  EXPECT_GT(rolledBack, 0);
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
  return dbtest::encodeJournal(j);
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class ForeignJournal : public Recovery, public testing::WithParamInterface<Planted> {};

// A journal that is damaged, unreadable, not a regular file, names other files or finds the
// table cut short is set aside at once, never applied; nothing is written, nothing outside
// the folder is touched; settling then brings the indexes in line, and the table writes again.
TEST_P(ForeignJournal, IsSetAsideAndTheTableSettled) {
  const fs::path outside = root_.drive('d') / "outside.dbf";
  fs::create_directories(outside.parent_path());
  writeFile(outside, std::string(4000, 'O'));
  writeFile(dir_ / "Dave.DBF", std::string(4000, 'D'));
  GetParam().plant(dir_);
  const auto before = files();
  dbtest::FaultyStorage unreadable(dbtest::Call::Open, 1, "roll.jnl", true);
  alarm(60);  // a journal that makes the open wait ends the test
  {
    std::optional<dbtest::UseStorage> use;
    if (std::string(GetParam().name) == "Unreadable") use.emplace(unreadable);
    expectSetAside(before);
  }
  alarm(0);
  EXPECT_EQ(test::readFile(outside), std::string(4000, 'O'));
  if (fs::file_size(dir_ / "roll.dbf") > 1000) {
    expectSettled();
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->BeginBatch()) << server->Status().Description();
    dbtest::appendRow(*server, 77);
    EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
  }
  EXPECT_EQ(test::readFile(outside), std::string(4000, 'O'));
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
                  writeFile(dir / "roll.jnl", dbtest::encodeJournal(parsed));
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
                }},
        // Its fingerprint right, its one region 2^62 bytes long from the table's end: bounded
        // by the journal's bytes before its blocks are counted, set aside at once.
        Planted{"ARegionOfTwoToTheSixtySecondBytes",
                [](const fs::path& dir) {
                  const uint64_t size = fs::file_size(dir / "roll.dbf"), huge = uint64_t{1} << 62;
                  db::Journal j;
                  j.table = "roll.dbf";
                  j.files.push_back({"roll.dbf", size, size + huge});
                  j.regions.push_back({0, size, huge, {}, {42}});
                  writeFile(dir / "roll.jnl", dbtest::encodeJournal(j));
                }},
        // A journal that would roll bytes of the table back, were it read through the link.
        Planted{"ALinkToAJournalOutsideTheFolder",
                [](const fs::path& dir) {
                  const std::string table = test::readFile(dir / "roll.dbf");
                  db::Journal j;
                  j.table = "roll.dbf";
                  j.files.push_back({"roll.dbf", table.size(), table.size()});
                  const std::string before(16, 'Z');
                  for (uint64_t at : {100, 200}) {
                    db::JournalRegion& region = j.regions.emplace_back();
                    region.offset = at;
                    region.length = 16;
                    region.before = at == 100 ? std::string_view(before)
                                              : std::string_view(table).substr(at, 16);
                    region.after.push_back(
                        db::fingerprint(at == 100 ? table.substr(at, 16) : std::string(16, 'Y')));
                  }
                  const fs::path elsewhere = dir.parent_path() / "drive_d" / "roll.jnl";
                  fs::create_directories(elsewhere.parent_path());
                  writeFile(elsewhere, dbtest::encodeJournal(j));
                  fs::create_symlink(elsewhere, dir / "roll.jnl");
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// While a kept journal is pending, another journal that cannot be applied is not piled beside
// it: the pending one stands for both. Once the table is settled, the next one is kept again,
// and only the last settled journal stays.
TEST_F(Recovery, AtMostOneKeptJournalIsPending) {
  auto plant = [&](char fill) {
    writeFile(dir_ / "roll.jnl", std::string(40, fill));
    db::DbServer open((dir_ / "roll.dbf").string(), true, false);
    EXPECT_TRUE(open.Used()) << open.Status().Description();
  };
  plant('A');
  plant('B');
  EXPECT_FALSE(present("roll.jnl"));
  EXPECT_EQ(test::readFile(dir_ / "roll.jnl.kept"), std::string(40, 'A'));
  expectSettled();
  EXPECT_EQ(test::readFile(dir_ / "roll.jnl.settled"), std::string(40, 'A'));
  plant('C');
  expectSettled();
  EXPECT_EQ(test::readFile(dir_ / "roll.jnl.settled"), std::string(40, 'C'));
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().starts_with("roll.jnl.kept"))
        << entry.path().filename();
}

// Settling needs every record: while another program holds one, it waits within the bound,
// then leaves the table unsettled, writes nothing and says so; a batch is refused meanwhile.
// Once the record is free, the next settling is done.
TEST_F(Recovery, SettlingWaitsForOtherProgramsLocksAndTriesAgain) {
  writeFile(dir_ / "roll.jnl", std::string(40, 'J'));
  auto server = dbtest::openRoll(dir_);
  ASSERT_TRUE(present("roll.jnl.kept"));
  const auto before = files();
  {
    dbtest::OtherProcess other(
        [&] { return dbtest::rawLock(dir_ / "roll.dbf", dbtest::kLockBase + 3, 1, F_WRLCK); });
    ASSERT_TRUE(other.held());
    rt::NetErr(false);
    EXPECT_FALSE(server->Settle());
    EXPECT_TRUE(rt::NetErr());
    EXPECT_TRUE(server->Status().Description().starts_with(
        "A record of the table is locked by another user"))
        << server->Status().Description();
    EXPECT_FALSE(server->BeginBatch());
    EXPECT_TRUE(files() == before);
  }
  EXPECT_TRUE(server->Settle()) << server->Status().Description();
  EXPECT_FALSE(present("roll.jnl.kept"));
}

// Settling reads each index: one whose tree is damaged gets a new tree built from the table, in
// the pages the old one took; one in line with the table is left as it is, byte for byte.
TEST_F(Recovery, SettlingRebuildsADamagedIndexAndLeavesOnesInLineAlone) {
  writeFile(dir_ / "roll.jnl", std::string(40, 'J'));
  {
    db::DbServer open((dir_ / "roll.dbf").string(), true, false);
    ASSERT_TRUE(present("roll.jnl.kept"));
  }
  std::string key = test::readFile(dir_ / "key.ntx");
  key[1024] = key[1025] = '\xFF';  // the root page's key count
  writeFile(dir_ / "key.ntx", key);
  const std::string name = test::readFile(dir_ / "name.ntx");
  const std::string amount = test::readFile(dir_ / "amount.ntx");
  expectSettled();
  EXPECT_LE(fs::file_size(dir_ / "key.ntx"), key.size());  // the new tree in the old pages
  EXPECT_EQ(test::readFile(dir_ / "name.ntx"), name);
  EXPECT_EQ(test::readFile(dir_ / "amount.ntx"), amount);
}

// A tree settling rebuilds is laid out as a fresh build of the same rows lays it out: its pages
// packed and in the same places, the file as long (a tree grown by inserts is not).
TEST_F(Recovery, SettlingRebuildsAnIndexAsAFreshBuildLaysItOut) {
  {
    auto server = dbtest::openRoll(dir_);
    for (int i = kLive + 1; i <= kLive + 400; ++i) dbtest::appendRow(*server, i);
  }
  writeFile(dir_ / "roll.jnl", std::string(40, 'J'));
  {
    db::DbServer open((dir_ / "roll.dbf").string(), true, false);
    ASSERT_TRUE(present("roll.jnl.kept"));
  }
  std::string key = test::readFile(dir_ / "key.ntx");
  const uint32_t root = db::get32(key.data() + 4);
  key[root] = key[root + 1] = '\xFF';  // the root page's key count
  writeFile(dir_ / "key.ntx", key);
  expectSettled();

  const fs::path fresh = root_.drive('c') / "fresh";
  fs::create_directories(fresh);
  fs::copy_file(dir_ / "roll.dbf", fresh / "roll.dbf");
  ASSERT_TRUE(db::DbServer((fresh / "roll.dbf").string(), false, false)
                  .CreateOrder((fresh / "key.ntx").string(), "KEY"));
  const test::NtxShape settled = test::ntxShape(dir_ / "key.ntx"),
                       built = test::ntxShape(fresh / "key.ntx");
  EXPECT_EQ(settled.keys, built.keys);
  EXPECT_EQ(settled.pages, built.pages);
  EXPECT_EQ(fs::file_size(dir_ / "key.ntx"), fs::file_size(fresh / "key.ntx"));
  const db::NtxHeader header = db::NtxIndex(dir_ / "key.ntx", true, true).header();
  EXPECT_EQ(test::packingProblems(settled, header.maxItems, header.halfPage), "");
}

// An index grown past its tree (a killed batch's new pages at its end) and rebuilt by settling
// ends where its new tree ends, as a fresh one does; a server that had it open reads on, and the
// settling server writes on.
TEST_F(Recovery, AnIndexSettlingRebuildsEndsWhereItsNewTreeEnds) {
  writeFile(dir_ / "roll.jnl", std::string(40, 'J'));
  {
    db::DbServer open((dir_ / "roll.dbf").string(), true, false);
    ASSERT_TRUE(present("roll.jnl.kept"));
  }
  std::string key = test::readFile(dir_ / "key.ntx");
  const uint64_t fresh = key.size();
  key[1024] = key[1025] = '\xFF';  // the root page's key count
  key.append(40 * 1024, '\0');
  writeFile(dir_ / "key.ntx", key);
  auto reader = dbtest::openRoll(dir_);
  ASSERT_TRUE(reader->Used()) << reader->Status().Description();
  auto settler = dbtest::openRoll(dir_);
  ASSERT_TRUE(settler->Settle()) << settler->Status().Description();
  EXPECT_EQ(fs::file_size(dir_ / "key.ntx"), fresh);
  ASSERT_TRUE(settler->BeginBatch()) << settler->Status().Description();
  for (int i = 1; i <= 200; ++i) dbtest::appendRow(*settler, kLive + i);
  ASSERT_TRUE(settler->EndBatch()) << settler->Status().Description();
  settler.reset();
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
  for (int i = 1; i <= kLive + 200; ++i)
    EXPECT_TRUE(reader->Seek(rt::Value(dbtest::rowKey(i)))) << dbtest::rowKey(i);
}

// A power cut can keep a table's new size and lose the pages of the rows it appended: they read
// as zeros (the first with the old end-of-file mark), and another program may count them by the
// file's size. Settling blanks them and marks them deleted; other rows stay, a torn one too where
// the kept journal cannot tell what the batch wrote (here it is unreadable).
TEST_F(Recovery, SettlingBlanksAndDeletesTheRowsTheDiskLost) {
  {
    auto server = dbtest::openRoll(dir_);
    for (int i = kLive + 1; i <= kLive + 3; ++i) dbtest::appendRow(*server, i);
  }
  std::string table = test::readFile(dir_ / "roll.dbf");
  const size_t headerSize = static_cast<unsigned char>(table[8]) | table[9] << 8,
               recordSize = static_cast<unsigned char>(table[10]) | table[11] << 8;
  auto row = [&](int record) { return headerSize + (record - 1) * recordSize; };
  std::fill_n(table.begin() + row(kLive + 1), 2 * recordSize, '\0');
  table[row(kLive + 1)] = '\x1A';
  std::fill_n(table.begin() + row(kLive) + recordSize / 2, recordSize / 2, '\0');  // torn
  writeFile(dir_ / "roll.dbf", table);
  writeFile(dir_ / "roll.jnl", std::string(40, 'J'));
  {
    db::DbServer open((dir_ / "roll.dbf").string(), true, false);
    ASSERT_TRUE(present("roll.jnl.kept"));
  }
  expectSettled();
  const std::string settled = test::readFile(dir_ / "roll.dbf");
  ASSERT_EQ(settled.size(), table.size());
  EXPECT_EQ(settled.compare(0, row(kLive + 1), table, 0, row(kLive + 1)), 0);
  EXPECT_EQ(settled.substr(row(kLive + 1), 2 * recordSize),
            "*" + std::string(recordSize - 1, ' ') + "*" + std::string(recordSize - 1, ' '));
  EXPECT_EQ(settled.substr(row(kLive + 3)), table.substr(row(kLive + 3)));
}

// The table's rows as the file holds them, by the header's sizes, as far as the file goes.
std::vector<std::string> rawRows(const fs::path& table) {
  const std::string bytes = test::readFile(table);
  const size_t headerSize = static_cast<unsigned char>(bytes[8]) | bytes[9] << 8,
               recordSize = static_cast<unsigned char>(bytes[10]) | bytes[11] << 8;
  std::vector<std::string> rows;
  for (size_t at = headerSize; at + recordSize <= bytes.size(); at += recordSize)
    rows.push_back(bytes.substr(at, recordSize));
  return rows;
}

// A power cut keeps the table's new size and some of the batch's unsynced pages, in any order,
// and another program then appends by the file's size: rows of the batch lie torn, part data,
// part zeros. Settling blanks and deletes each (the journal's fingerprints tell what the batch
// wrote), so that no row holds a zero byte; the other program's rows and the batch's rows the
// disk kept whole stay, each once.
TEST_F(Recovery, SettlingBlanksAndDeletesTheRowsAPowerCutTore) {
  constexpr int kRows = 300;  // over several pages
  const auto before = files();
  const int calls = writeBatch(0, false, 1, kRows);
  ASSERT_GT(calls, 8);
  int tornCuts = 0;
  for (unsigned keep = 1; keep <= 6; ++keep)
    for (int cutAt = 1; cutAt <= calls; ++cutAt) {
      SCOPED_TRACE("cut at call " + std::to_string(cutAt) + ", pages kept " + std::to_string(keep));
      putBack(before);
      ASSERT_EQ(writeBatch(cutAt, true, keep, kRows), 0);
      if (!present("roll.jnl")) continue;
      try {
        settleAfterAPeerAppendsBySize(tornCuts);
      } catch (const std::exception& e) {  // said with the cut that led to it
        ADD_FAILURE() << e.what();
      }
      if (HasFailure()) return;
    }
  EXPECT_GT(tornCuts, 0) << "no cut tore a row";
}

// The rows of the cut counted, another program appends by the file's size, settling; no row
// holds a zero byte or a mark other than a blank or "*", the other program's rows are all
// there and no key is there twice.
void Recovery::settleAfterAPeerAppendsBySize(int& tornCuts) {
  auto torn = [](const std::string& row) {
    return row.find('\0') != row.npos &&
           row.find_first_not_of(std::string("\0\x1A", 2)) != row.npos;
  };
  const std::vector<std::string> cut = rawRows(dir_ / "roll.dbf");
  tornCuts += std::any_of(cut.begin(), cut.end(), torn);
  fs::rename(dir_ / "roll.jnl", dir_ / "elsewhere");  // out of the other program's sight
  test::Peer peer;
  ASSERT_EQ(peer.run("append " + (dir_ / "roll.dbf").string() + " 20 bysize KEY=PEER"), "ok");
  fs::rename(dir_ / "elsewhere", dir_ / "roll.jnl");
  expectSettled();
  std::multiset<std::string> seen;
  for (const std::string& row : rawRows(dir_ / "roll.dbf")) {
    EXPECT_EQ(row.find('\0'), row.npos) << row;
    EXPECT_TRUE(row[0] == ' ' || row[0] == '*') << row;
    if (row[0] == ' ') seen.insert(row.substr(1, 10));
  }
  EXPECT_EQ(seen.count("PEER      "), 20u);
  seen.erase("PEER      ");
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
}

// A power cut can keep an index's pages and lose the table's: the index then names rows the
// table lacks. Until the table is settled it reads as it stands, in every order: such entries
// are no rows (no error, no blank row); settling drops them.
TEST_F(Recovery, AnUnsettledTableReadsAsItStandsWhereItsIndexesNameRowsItLacks) {
  const std::string table = test::readFile(dir_ / "roll.dbf");
  {
    auto server = dbtest::openRoll(dir_);
    for (int i = kLive + 1; i <= kLive + 5; ++i) dbtest::appendRow(*server, i);
  }
  writeFile(dir_ / "roll.dbf", table);
  writeFile(dir_ / "roll.jnl", std::string(40, 'J'));
  {
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->Used()) << server->Status().Description();
    ASSERT_TRUE(present("roll.jnl.kept"));
    for (const char* order : {"KEY", "NAME", "AMOUNT"}) {
      SCOPED_TRACE(order);
      server->SetOrder(rt::Value(order));
      int rows = 0;
      for (server->GoTop(); !server->EoF(); server->Skip(1)) ++rows;
      EXPECT_EQ(rows, kLive);
      rows = 0;
      for (server->GoBottom(); !server->BoF(); server->Skip(-1)) ++rows;
      EXPECT_EQ(rows, kLive);
    }
    server->SetOrder(rt::Value("KEY"));
    EXPECT_FALSE(server->Seek(rt::Value(dbtest::rowKey(kLive + 3))));
    EXPECT_TRUE(server->Seek(rt::Value(dbtest::rowKey(kLive))));
    EXPECT_EQ(server->RecNo(), kLive);
  }
  expectSettled();
}

// Settling brings in line only the table's own indexes: a kept journal of another table (a
// copy, or one damaged) names none of them and leaves another table's index alone; the
// table's own journal is settled only by a writer that has open every index it names.
TEST_F(Recovery, SettlingTouchesOnlyTheTablesOwnIndexes) {
  db::DbServer::DBCreate((dir_ / "other.dbf").string(),
                         std::vector<db::FieldInfo>{{"KEY", 'C', 10, 0}});
  {
    db::DbServer other((dir_ / "other.dbf").string(), false, false);
    ASSERT_TRUE(other.CreateOrder((dir_ / "other.ntx").string(), "KEY"));
  }
  const std::string otherIndex = test::readFile(dir_ / "other.ntx");
  const uint64_t size = fs::file_size(dir_ / "roll.dbf");
  writeFile(dir_ / "roll.jnl", journalFor("other.dbf", "other.ntx", 1000));
  expectSettled();
  EXPECT_EQ(test::readFile(dir_ / "other.ntx"), otherIndex);

  writeFile(dir_ / "roll.jnl", std::string(journalFor("roll.dbf", "key.ntx", size), 0, 90));
  db::DbServer bare((dir_ / "roll.dbf").string(), true, false);
  EXPECT_FALSE(bare.Settle());
  EXPECT_TRUE(bare.Status().Description().starts_with(
      "The index key.ntx of the interrupted batch is not open"))
      << bare.Status().Description();
  EXPECT_TRUE(present("roll.jnl.kept"));
  expectSettled();
}

// A whole journal of the table that names another table's index beside it, as a batch cut short
// leaves one, found at the open or at a batch of a writer naming the table's indexes: set aside,
// never applied. Settling then names the kept journal for the clerk to remove; once it is
// removed the table settles and writes again. The other table's index stays as it was.
TEST_F(Recovery, AJournalNamingAnotherTablesIndexIsNeverApplied) {
  db::DbServer::DBCreate((dir_ / "other.dbf").string(),
                         std::vector<db::FieldInfo>{{"KEY", 'C', 10, 0}});
  {
    db::DbServer other((dir_ / "other.dbf").string(), false, false);
    for (int i = 1; i <= 300; ++i) {
      other.Append();
      other.FieldPut("KEY", rt::Value(dbtest::rowKey(i)));
      other.Commit();
    }
    ASSERT_TRUE(other.CreateOrder((dir_ / "other.ntx").string(), "KEY"));
  }
  const std::string otherIndex = test::readFile(dir_ / "other.ntx");
  ASSERT_GE(otherIndex.size(), 2048u);
  auto plant = [&] {
    writeFile(dir_ / "roll.jnl", dbtest::journalNaming("roll.dbf", fs::file_size(dir_ / "roll.dbf"),
                                                       "other.ntx", otherIndex, 'Z'));
  };
  for (const bool atTheOpen : {true, false}) {
    SCOPED_TRACE(atTheOpen ? "found at the open" : "found at a batch");
    if (atTheOpen) plant();
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->Used()) << server->Status().Description();
    if (!atTheOpen) {
      plant();
      EXPECT_FALSE(server->BeginBatch());
    }
    EXPECT_EQ(test::readFile(dir_ / "other.ntx"), otherIndex);
    EXPECT_FALSE(present("roll.jnl"));
    ASSERT_TRUE(present("roll.jnl.kept"));
    EXPECT_FALSE(server->Settle());
    const rt::Error error = server->LastError();
    EXPECT_EQ(error.subCode, db::kNamesAFileNotOpen);
    EXPECT_EQ(fs::path(error.fileName).filename(), "roll.jnl.kept");
    fs::remove(error.fileName);
    EXPECT_TRUE(server->Settle()) << server->Status().Description();
    ASSERT_TRUE(server->BeginBatch()) << server->Status().Description();
    dbtest::appendRow(*server, 77);
    EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
    server.reset();
    EXPECT_EQ(test::readFile(dir_ / "other.ntx"), otherIndex);
    EXPECT_EQ(dbtest::checkIndexes(dir_), "");
  }
}

// A journal far larger than a batch of the files it names writes (a sparse file beginning as a
// journal does, or with a whole journal's head; the kept journal too) is never read whole: the
// open sets it aside unread, and settling brings the table in line without it, keeping the file.
TEST_F(Recovery, AJournalLargerThanABatchOfItsFilesIsSetAsideUnread) {
  struct Planted {
    const char* name;
    const char* file;
    uint64_t size;
    bool head;  // a whole journal's bytes first, else only the magic
  };
  constexpr uint64_t kTiB = uint64_t{1} << 40, kGiB = uint64_t{1} << 30;
  for (const Planted& planted : {Planted{"1 TiB after the magic", "roll.jnl", kTiB, false},
                                 Planted{"64 GiB after a journal", "roll.jnl", 64 * kGiB, true},
                                 Planted{"a kept one of 1 TiB", "roll.jnl.kept", kTiB, true}}) {
    SCOPED_TRACE(planted.name);
    writeFile(dir_ / planted.file,
              planted.head ? journalFor("roll.dbf", "roll.dbf", fs::file_size(dir_ / "roll.dbf"))
                           : std::string("TSJ3"));
    fs::resize_file(dir_ / planted.file, planted.size);
    const std::string table = test::readFile(dir_ / "roll.dbf");
    {
      db::DbServer server((dir_ / "roll.dbf").string(), true, false);
      EXPECT_TRUE(server.Used()) << server.Status().Description();
    }
    EXPECT_EQ(test::readFile(dir_ / "roll.dbf"), table);
    EXPECT_FALSE(present("roll.jnl"));
    expectSettled();
    EXPECT_EQ(fs::file_size(dir_ / "roll.jnl.settled"), planted.size);
    fs::remove(dir_ / "roll.jnl.settled");
  }
}

// A folder or a FIFO at the journal's name, or at the kept journal's, is never moved, renamed or
// removed: the table opens and reads, and a batch (or settling) fails saying what stands there,
// until the clerk removes it.
TEST_F(Recovery, ANonFileAtAJournalsNameStaysWhereItIs) {
  const auto initial = files();
  alarm(60);
  for (const char* name : {"roll.jnl", "roll.jnl.kept"})
    for (const bool folder : {true, false}) {
      SCOPED_TRACE(std::string(name) + (folder ? " folder" : " FIFO"));
      const fs::path planted = dir_ / name;
      if (folder)
        fs::create_directory(planted);
      else
        ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
      const auto before = files();
      {
        auto server = dbtest::openRoll(dir_);
        ASSERT_TRUE(server->Used()) << server->Status().Description();
        EXPECT_EQ(server->RecCount(), kLive);
        const bool begun = server->BeginBatch();
        if (begun) {
          dbtest::appendRow(*server, 500);
          EXPECT_FALSE(server->EndBatch());
        }
        const rt::Error error = server->LastError();
        EXPECT_EQ(error.subCode, db::kInAJournalsPlace);
        EXPECT_EQ(error.description, std::string(folder ? "A folder" : "A pipe") +
                                         " stands in the place of a journal");
        EXPECT_EQ(fs::path(error.fileName).filename(), name);
      }
      EXPECT_EQ(fs::is_directory(fs::symlink_status(planted)), folder);
      EXPECT_EQ(fs::is_fifo(fs::symlink_status(planted)), !folder);
      EXPECT_TRUE(files() == before);
      for (const char* other : {"roll.jnl", "roll.jnl.kept", "roll.jnl.settled"})
        EXPECT_TRUE(other == std::string(name) || !present(other)) << other;
      fs::remove(planted);
      auto server = dbtest::openRoll(dir_);
      ASSERT_TRUE(server->BeginBatch()) << server->Status().Description();
      dbtest::appendRow(*server, 600);
      EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
      server.reset();
      putBack(initial);
    }
  alarm(0);
}

// A journal's passing name taken by a link, a FIFO or a folder: the batch never writes
// through it and never waits on it, and nothing outside the folder changes.
TEST_F(Recovery, TheJournalIsCreatedNewNeverThroughALink) {
  const fs::path outside = root_.drive('d') / "outside.dat";
  fs::create_directories(outside.parent_path());
  writeFile(outside, std::string(900, 'O'));
  const std::vector<std::function<void(const fs::path&)>> plants = {
      [&](const fs::path& name) { fs::create_symlink(outside, name); },
      [&](const fs::path& name) { fs::create_symlink(outside.parent_path() / "none", name); },
      [&](const fs::path& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }};
  alarm(60);
  int row = 100;
  for (const auto& plant : plants) {
    plant(dir_ / "roll.jnl.new");
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->BeginBatch());
    dbtest::appendRow(*server, ++row);
    EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
    EXPECT_FALSE(present("roll.jnl.new"));
    EXPECT_FALSE(present("roll.jnl"));
  }
  alarm(0);
  EXPECT_EQ(test::readFile(outside), std::string(900, 'O'));
  EXPECT_FALSE(fs::exists(outside.parent_path() / "none"));
  EXPECT_EQ(dbtest::openRoll(dir_)->RecCount(), kLive + 3);
}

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
