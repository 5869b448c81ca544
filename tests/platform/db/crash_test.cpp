// A writer killed at any instant of its batches: the next open rolls the unfinished batch back,
// every index holds exactly the keys of its table, no row is blank, and the row count is one
// of the batch boundaries. With another program writing between the kill and the next open,
// its rows are all kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/db/servers/db_server.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRowsPerBatch = 40;
constexpr int kBatches = 30;

// Appends rows, changes keys of earlier rows and deletes some, one batch at a time.
[[noreturn]] void writer(const fs::path& dir) {
  auto server = dbtest::openRoll(dir);
  int next = server->RecCount() + 1;
  for (int b = 0; b < kBatches; ++b) {
    if (!server->BeginBatch()) _exit(2);
    for (int i = 0; i < kRowsPerBatch; ++i) dbtest::appendRow(*server, next++);
    for (int changed = 1; changed < next; changed += 53) {
      server->GoTo(changed);
      server->FieldPut("N", rt::Value(next + changed));
      server->FieldPut("NAME", rt::Value("batch " + std::to_string(next)));
      if (changed % 3 == 0) server->Delete();
      server->Commit();
    }
    if (!server->EndBatch()) _exit(3);
  }
  _exit(0);
}

pid_t startWriter(const fs::path& dir) {
  pid_t child = fork();
  if (child == 0) writer(dir);
  return child;
}

int reap(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class Crash : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.drive('c');
    dbtest::createRoll(dir_);
  }
  // After a kill: a fresh open rolls back; the table is whole.
  void expectWhole(const std::string& when) {
    {
      auto server = dbtest::openRoll(dir_);
      ASSERT_TRUE(server->Used()) << when << ": " << server->Status().Caption();
      EXPECT_EQ(server->RecCount() % kRowsPerBatch, 0) << when;
    }
    EXPECT_FALSE(fs::exists(dir_ / "roll.jnl")) << when;
    EXPECT_EQ(dbtest::checkIndexes(dir_), "") << when;
  }
  // After a kill, another program appends rows, then a fresh open: it rolls the unfinished
  // batch back or keeps it, or sets its journal aside when the other program wrote over it,
  // and the table is settled; every row of the other program is there and every index holds
  // the keys of its table.
  void expectPeerKept(const std::string& when) {
    const int first = 100000 + peerTried_;
    const dbtest::PeerRows peer = dbtest::peerAppends(dir_, first, 5);
    peerTried_ += 5;
    peerRows_ += peer.written;
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->Used()) << when << ": " << server->Status().Description();
    ASSERT_TRUE(server->Settle()) << when << ": " << server->Status().Description();
    if (peer.failed) {  // the row it failed on, the table's last, is completed as the office would
      server->GoTo(server->RecCount());
      const std::string key = server->FieldGet("KEY").string();
      if (key.find_first_not_of(' ') == std::string::npos ||
          key.starts_with("PEER" + std::to_string(first + peer.written))) {
        server->FieldPut("KEY", rt::Value("PEERFAILED"));
        server->Commit();
        ++peerRows_;
      }
    }
    int found = 0;
    for (int32_t r = 1; r <= server->RecCount(); ++r) {
      server->GoTo(r);
      found += server->FieldGet("KEY").string().starts_with("PEER");
    }
    EXPECT_EQ(found, peerRows_) << when;
    EXPECT_EQ((server->RecCount() - peerRows_) % kRowsPerBatch, 0) << when;
    server.reset();
    EXPECT_FALSE(fs::exists(dir_ / "roll.jnl")) << when;
    EXPECT_EQ(dbtest::checkIndexes(dir_), "") << when;
  }
  test::TempRoot root_;
  fs::path dir_;
  int peerRows_ = 0;
  int peerTried_ = 0;
};

// Times one whole run of the writer, then kills it at `kills` instants spread over such a run,
// checking the table after each kill.
void killAtInstants(const fs::path& dir, int kills, const std::function<void(int kill)>& check) {
  auto start = Clock::now();
  ASSERT_EQ(reap(startWriter(dir)), 0);  // the whole run, once
  auto run = Clock::now() - start;
  for (int k = 1; k <= kills && !testing::Test::HasFailure(); ++k) {
    pid_t child = startWriter(dir);
    std::this_thread::sleep_for(run * k / (kills + 1));
    kill(child, SIGKILL);
    reap(child);
    check(k);
  }
}

TEST_F(Crash, KilledAtInstantsSpreadOverItsRun) {
  killAtInstants(dir_, 24, [&](int k) { expectWhole("kill " + std::to_string(k)); });
}

TEST_F(Crash, AnotherProgramWritesBetweenTheKillAndTheNextOpen) {
  killAtInstants(dir_, 16, [&](int k) { expectPeerKept("kill " + std::to_string(k)); });
}

// Killed while its journal is on disk, that is while the files change.
TEST_F(Crash, KilledWhileTheJournalIsPresent) {
  int rolledBack = 0;
  for (int k = 0; k < 8; ++k) {
    pid_t child = startWriter(dir_);
    auto deadline = Clock::now() + std::chrono::minutes(2);
    bool seen = false;
    while (!(seen = fs::exists(dir_ / "roll.jnl")) && Clock::now() < deadline) {
    }
    kill(child, SIGKILL);
    reap(child);
    if (!seen) continue;
    rolledBack += fs::exists(dir_ / "roll.jnl");
    expectWhole("journal kill " + std::to_string(k));
  }
  EXPECT_GT(rolledBack, 0);
}

}  // namespace
