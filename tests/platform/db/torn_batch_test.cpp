// A batch's commit cut with the disk keeping any subset of the table's 4 KiB pages (each kept or
// lost whole), the file at its old size, its new size, or cut at a row between them (a write of
// the batch's refused or cut short), with and without another program's append before the next
// open. The batch changes rows whose bytes straddle a page edge, with unchanged rows between them
// (written back as they stand in the same write), and appends rows over two pages.
// Without the other program the batch is rolled back, nothing set aside; with it, settling puts
// back each changed row the cut tore, so that every row the batch changed reads as it was or as
// the batch wrote it, never half of each, and the other program's rows stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLive = 250;      // rows before the batch: three pages, rows 102 and 207 on edges
constexpr int kAppended = 100;  // rows the batch appends, from page 2 into page 3
constexpr int kChanged[] = {100, 102, 104, 205, 207, 209};
constexpr int kBetween[] = {101, 103, 206, 208};  // unchanged, locked by the batch
constexpr size_t kPage = 4096;
constexpr int kPages = 4;  // the table's pages the batch writes

enum class Size { Old, New, CutAtARow };

std::string_view nameOf(Size size) {
  return size == Size::Old ? "old" : size == Size::New ? "new" : "cut at a row";
}

class TornBatch : public testing::Test {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(false);
    dir_ = root_.drive('c') / "c";
    fs::create_directories(dir_);
    dbtest::createRoll(dir_);
    {
      auto server = dbtest::openRoll(dir_);
      ASSERT_TRUE(server->BeginBatch());
      for (int i = 1; i <= kLive; ++i) dbtest::appendRow(*server, i);
      ASSERT_TRUE(server->EndBatch());
    }
    before_ = files();
    const int calls = writeBatch(0);
    ASSERT_GT(calls, 4);
    put(before_);
    ASSERT_EQ(writeBatch(calls - 1), 0);  // killed at the journal's removal: all written
    after_ = files();
    ASSERT_TRUE(after_.count("roll.jnl"));
    for (int r : kBetween)
      ASSERT_EQ(rowOf(after_.at("roll.dbf"), r), rowOf(before_.at("roll.dbf"), r)) << r;
    put(before_);
  }
  void TearDown() override { rt::SetDeleted(hide_); }

  // A child writes the batch, killed at the n-th changing call of its commit (0: to its end);
  // the number of calls when it ran to its end.
  int writeBatch(int killAt) {
    const dbtest::SharedCount calls;
    const int code =
        dbtest::inChild([&] {
          auto server = dbtest::openRoll(dir_);
          if (!server->Used() || !server->BeginBatch()) return 1;
          for (int r : kChanged) {
            server->GoTo(r);
            server->FieldPut("NAME", rt::Value("CHANGED BY THE BATCH " + std::to_string(r % 10)));
            server->FieldPut("N", rt::Value(-r));
            server->Commit();
          }
          for (int i = 1; i <= kAppended; ++i) dbtest::appendRow(*server, 5000 + i);
          dbtest::PowerCut kill(dir_, killAt, false);
          dbtest::UseStorage use(kill);
          if (!server->EndBatch()) return 2;
          *calls = kill.calls();
          return 3;
        }).finish();
    EXPECT_TRUE(code == 0 || code == 3) << "batch writer ended with " << code;
    return code == 3 ? *calls : 0;
  }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(dir_))
      all[entry.path().filename().string()] = test::readFile(entry.path());
    return all;
  }
  void put(const std::map<std::string, std::string>& state) const {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    for (const auto& [name, bytes] : state) root_.write(dir_ / name, bytes);
  }

  // The table as a cut leaves it: each page from the batch's image where `kept` has its bit,
  // else from the one before (zeros where that has none), the header as before the batch (it is
  // written once the rest is synced), at the size chosen; the indexes as before, the journal.
  std::string cutTable(unsigned kept, Size size) const {
    const std::string& was = before_.at("roll.dbf");
    const std::string& is = after_.at("roll.dbf");
    const size_t rowAfterFifty = header() + (kLive + kAppended / 2) * row();
    std::string table(size == Size::Old   ? was.size()
                      : size == Size::New ? is.size()
                                          : rowAfterFifty,
                      '\0');
    for (size_t page = 0; page * kPage < table.size(); ++page) {
      const std::string& from = (kept >> page) & 1 ? is : was;
      if (page * kPage < from.size())
        from.copy(table.data() + page * kPage,
                  std::min({kPage, table.size() - page * kPage, from.size() - page * kPage}),
                  page * kPage);
    }
    was.copy(table.data(), 32);
    return table;
  }

  size_t header() const {
    const std::string& t = before_.at("roll.dbf");
    return static_cast<unsigned char>(t[8]) | static_cast<unsigned char>(t[9]) << 8;
  }
  size_t row() const {
    const std::string& t = before_.at("roll.dbf");
    return static_cast<unsigned char>(t[10]) | static_cast<unsigned char>(t[11]) << 8;
  }
  std::string rowOf(const std::string& table, int record) const {
    return table.substr(header() + (record - 1) * row(), row());
  }

  test::TempRoot root_;
  fs::path dir_;
  bool hide_ = false;
  std::map<std::string, std::string> before_, after_;
};

TEST_F(TornBatch, EveryRowTheBatchWroteReadsWholeForEachSubsetOfItsPages) {
  ASSERT_TRUE((row() * 102 + header()) / kPage != (row() * 101 + header()) / kPage)
      << "row 102 straddles a page edge";
  int cases = 0, rolledBack = 0, settled = 0, tornPutBack = 0;
  for (const bool otherProgram : {false, true})
    for (const Size size : {Size::Old, Size::New, Size::CutAtARow})
      for (unsigned kept = 0; kept < (1u << kPages); ++kept) {
        SCOPED_TRACE(std::string(otherProgram ? "another program appends, " : "") + "size " +
                     std::string(nameOf(size)) + ", pages kept " + std::to_string(kept));
        ++cases;
        std::map<std::string, std::string> state = before_;
        state["roll.dbf"] = cutTable(kept, size);
        state["roll.jnl"] = after_.at("roll.jnl");
        put(state);
        const std::string cut = state["roll.dbf"];
        if (!otherProgram) {  // the batch's own cut: rolled back, nothing set aside
          {
            db::DbServer open((dir_ / "roll.dbf").string(), true, false);
            ASSERT_TRUE(open.Used()) << open.Status().Description();
          }
          EXPECT_FALSE(fs::exists(dir_ / "roll.jnl.kept"));
          EXPECT_FALSE(fs::exists(dir_ / "roll.jnl"));
          EXPECT_EQ(files(), before_);
          rolledBack += !HasFailure();
          if (HasFailure()) return;
          continue;
        }
        fs::rename(dir_ / "roll.jnl", dir_ / "elsewhere");  // out of the other program's sight
        test::Peer peer;
        ASSERT_EQ(peer.run("append " + (dir_ / "roll.dbf").string() + " 3 bysize KEY=PEER"), "ok");
        fs::rename(dir_ / "elsewhere", dir_ / "roll.jnl");
        {
          auto server = dbtest::openRoll(dir_);
          ASSERT_TRUE(server->Used()) << server->Status().Description();
          ASSERT_TRUE(server->Settle()) << server->Status().Description();
        }
        EXPECT_EQ(dbtest::checkIndexes(dir_), "");
        const std::string table = test::readFile(dir_ / "roll.dbf");
        for (int r : kChanged) {
          const std::string now = rowOf(table, r);
          EXPECT_TRUE(now == rowOf(before_.at("roll.dbf"), r) ||
                      now == rowOf(after_.at("roll.dbf"), r))
              << "row " << r << " torn: " << now;
          tornPutBack += now != rowOf(cut, r);
        }
        for (int r : kBetween)
          EXPECT_EQ(rowOf(table, r), rowOf(before_.at("roll.dbf"), r)) << "row " << r;
        int peers = 0;
        for (size_t at = header(); at + row() <= table.size(); at += row()) {
          const std::string now = table.substr(at, row());
          EXPECT_EQ(now.find('\0'), now.npos) << now;
          EXPECT_TRUE(now[0] == ' ' || now[0] == '*') << now;
          peers += now.starts_with(" PEER");
        }
        EXPECT_EQ(peers, 3);
        settled += !HasFailure();
        if (HasFailure()) return;
      }
  EXPECT_EQ(cases, 96);
  EXPECT_EQ(rolledBack, 48);
  EXPECT_EQ(settled, 48);
  EXPECT_GT(tornPutBack, 0) << "no subset tore a changed row";
  std::cout << "page subsets: " << cases << " cases, " << rolledBack << " rolled back, " << settled
            << " settled, " << tornPutBack << " torn changed rows put back\n";
}

}  // namespace
