// Another program rebuilds an index again and again (it empties the file, then writes it whole
// under the index lock) while ours opens the table and the index and reads keys, on a machine
// whose lock table runs to several pages and changes all the while: every open reads, or says
// the index is in use; none calls it damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_lock_table.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/db/ntx_wait_seam.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 300;
constexpr int kSteadyLocks = 300;  // several pages of the lock table

// A process with kSteadyLocks process locks on a file of its own that it keeps, and 16 more it
// takes and lets go again and again, `pause` apart: the lock table's lines shift between two
// reads of it.
test::ChildProcess unrelatedLocks(const fs::path& file, useconds_t pause = 200) {
  return test::ChildProcess([file, pause](test::ChildProcess::Link& test) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
    const auto lock = [&](off_t at, short type) {
      struct flock range {};
      range.l_type = type;
      range.l_whence = SEEK_SET;
      range.l_start = at;
      range.l_len = 1;
      return ::fcntl(fd, F_SETLK, &range) == 0;
    };
    bool held = fd >= 0;
    for (off_t at = 0; at < kSteadyLocks; ++at) held = held && lock(2 * at, F_WRLCK);
    test.send(held ? "held" : "refused");
    for (int round = 0; round < 1'000'000; ++round) {  // ends with the test, by its kill
      for (const short type : {F_WRLCK, F_UNLCK}) {
        for (off_t at = 0; at < 16; ++at) lock(2 * at + 1, type);
        if (pause > 0) ::usleep(pause);
      }
    }
    return 0;
  });
}

class OpenDuringRebuild : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.drive('c');
    fs::create_directories(dir_ / "other");
    const std::string table = (dir_ / "roll.dbf").string();
    db::DbServer::DBCreate(table, {{"KEY", 'C', 10, 0}, {"N", 'N', 6, 0}});
    db::DbServer server(table, false, false);
    for (int i = 1; i <= kRows; ++i) {
      server.Append();
      server.FieldPut("KEY", rt::Value(dbtest::rowKey(i)));
      server.FieldPut("N", rt::Value(i));
      server.Commit();
    }
    server.CreateOrder((dir_ / "other" / "k.ntx").string(), "KEY", "!DELETED()");
    server.Close();
    fs::copy_file(dir_ / "other" / "k.ntx", dir_ / "k.ntx");
  }
  // `opens` opens of the table and the index, each reading 40 keys, while the other program
  // rebuilds the index: the errors met, by text.
  std::map<std::string, int> openAndRead(int opens, bool readOnly) {
    std::map<std::string, int> errors;
    for (int i = 0; i < opens; ++i) {
      try {
        db::DbServer server((dir_ / "roll.dbf").string(), true, readOnly);
        if (!server.SetIndex((dir_ / "k.ntx").string())) {
          ++errors[server.LastError().description];
          continue;
        }
        server.GoTop();
        for (int key = 0; key < 40 && !server.EoF(); ++key) server.Skip(1);
      } catch (const rt::RuntimeError& e) {
        ++errors[e.error().description];
      }
    }
    return errors;
  }
  test::TempRoot root_;
  fs::path dir_;
};

TEST_F(OpenDuringRebuild, NoOpenCallsTheIndexDamaged) {
  auto locks = unrelatedLocks(dir_ / "unrelated.bin");
  ASSERT_EQ(locks.readLine(), "held");
  test::Peer peer;
  ASSERT_TRUE(peer.start("rebuilds " + (dir_ / "other" / "k.ntx").string() + " " +
                         (dir_ / "k.ntx").string() + " 1000000 2 1"));
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "read-write");
    const std::map<std::string, int> errors = openAndRead(150, readOnly);
    int damaged = 0, others = 0;
    for (const auto& [text, count] : errors) {
      std::cerr << count << " x " << text << "\n";
      (text.starts_with("Damaged") ? damaged : others) += count;
    }
    EXPECT_EQ(damaged, 0);
    EXPECT_LT(others, 75) << "most opens read the index";
  }
  locks.kill();
}

// A rebuild killed at any point leaves the index cut short; another program that merely has the
// table and the index open (its open marks, no index lock, no write) holds it the same across
// the wait: the index is damaged, and the program holding it is named.
TEST(DamagedWhileOpen, ACutIndexThatAnotherProgramOnlyHasOpenIsDamaged) {
  const test::ShortRebuildWait wait;  // the peer's hold is steady
  test::TempRoot root;
  const fs::path dir = root.drive('c');
  const std::string table = (dir / "roll.dbf").string(), index = (dir / "k.ntx").string();
  db::DbServer::DBCreate(table, {{"KEY", 'C', 10, 0}, {"N", 'N', 6, 0}});
  {
    db::DbServer server(table, false, false);
    for (int i = 1; i <= 5000; ++i) {
      server.Append();
      server.FieldPut("KEY", rt::Value(dbtest::rowKey(i)));
    }
    ASSERT_TRUE(server.CreateOrder(index, "KEY"));
  }
  fs::copy_file(index, dir / "whole.ntx");
  ASSERT_GT(fs::file_size(index), 50'000u);
  test::Peer other;
  ASSERT_EQ(other.run("open " + table + " shared"), "ok");
  ASSERT_EQ(other.run("open " + index + " shared"), "ok");
  for (const uintmax_t cut : {0, 512, 1024, 50'000}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    fs::copy_file(dir / "whole.ntx", index, fs::copy_options::overwrite_existing);
    fs::resize_file(index, cut);
    rt::Error error;
    try {
      db::DbServer server(table, true, true);
      if (!server.SetIndex(index)) {
        error = server.LastError();
      } else {
        for (server.GoTop(); !server.EoF(); server.Skip(1)) {
        }
      }
    } catch (const rt::RuntimeError& e) {
      error = e.error();
    }
    EXPECT_EQ(error.genCode, rt::EG_CORRUPTION) << error.description;
    EXPECT_TRUE(error.description.starts_with("Damaged index")) << error.description;
    if (cut < 2048) {  // found at the header, after the wait
      EXPECT_NE(error.description.find("(still open in db_peer (process "), std::string::npos)
          << error.description;
    }
  }
}

// What the lines of the lock table say of one file: an open mark alone, or a writer (a process
// lock held or waited for, an exclusive mark); this process's lines, other files' and open file
// description locks are no one's.
TEST(LockTable, TellsAnOpenMarkFromAWriter) {
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string line;
    bool held, writing;
  } cases[] = {
      {"1: FLOCK  ADVISORY  READ  4242 fe:00:77 0 EOF", true, false},
      {"1: FLOCK  ADVISORY  WRITE 4242 fe:00:77 0 EOF", true, true},
      {"1: POSIX  ADVISORY  WRITE 4242 fe:00:77 1000000000 1000000000", true, true},
      {"1: -> POSIX  ADVISORY  WRITE 4242 fe:00:77 1000000000 1000000000", true, true},
      {"1: FLOCK  ADVISORY  READ  " + self + " fe:00:77 0 EOF", false, false},
      {"1: POSIX  ADVISORY  WRITE 4242 fe:00:770 1000000000 1000000000", false, false},
      {"1: OFDLCK ADVISORY  WRITE -1 fe:00:77 1000000000 1000000000", false, false},
  };
  for (const Case& c : cases) {
    const db::OtherHolders holders =
        db::othersIn("9: FLOCK  ADVISORY  READ  1 fe:00:5 0 EOF\n" + c.line + "\n", 77);
    EXPECT_EQ(holders.any(), c.held) << c.line;
    EXPECT_EQ(holders.writing, c.writing) << c.line;
    EXPECT_EQ(holders.open, c.held ? std::vector<pid_t>{4242} : std::vector<pid_t>{}) << c.line;
  }
}

// The lock table's look is whole: a steady mark of another process is in every look, while
// other processes take and let go locks ahead of it and behind it as fast as they can (a look
// that the table changed under every time says it cannot tell, never that none holds it).
TEST(LockTable, ASteadyMarkIsInEveryLook) {
  test::TempRoot root;
  const fs::path file = root.drive('c') / "steady.bin";
  std::vector<test::ChildProcess> churns;
  for (int churn = 0; churn < 2; ++churn) {  // as fast as they can
    churns.push_back(unrelatedLocks(root.drive('c') / ("unrelated" + std::to_string(churn)), 0));
    ASSERT_EQ(churns.back().readLine(), "held");
  }
  test::Peer peer;
  root.write(file, "x");
  ASSERT_EQ(peer.run("open " + file.string() + " shared"), "ok");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const std::vector<pid_t> named = {peer.pid()};
  // Locks of this process, as many as the look's number up to 100: the mark's line comes at
  // every place of a page from look to look.
  const int shifts = ::open((root.drive('c') / "shifts.bin").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(shifts, 0);
  const auto shift = [&](off_t at, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 2 * at;
    range.l_len = 1;
    return ::fcntl(shifts, F_OFD_SETLK, &range) == 0;
  };
  // What looks at the file found: named only the peer, named none, or could not tell (the
  // table changed under every pass: it may be being written), by count.
  std::map<std::string, int> found;
  const auto look = [&] {
    const db::OtherHolders holders = db::othersOn(st.st_ino);
    if (holders.writing && holders.open.empty()) return "untold";
    return holders.open == named ? "the peer" : holders.any() ? "others" : "none";
  };
  for (int n = 0; n < 1000; ++n) {
    ASSERT_TRUE(shift(n % 100, F_WRLCK));
    if (n % 100 == 99)
      for (off_t at = 0; at < 100; ++at) shift(at, F_UNLCK);
    ++found[look()];
  }
  ::close(shifts);
  EXPECT_EQ(found["the peer"] + found["untold"], 1000) << "looks that missed the peer";
  EXPECT_LT(found["untold"], 100);
  ASSERT_EQ(peer.run("close " + file.string()), "ok");
  found.clear();  // and without it, none is found
  for (int n = 0; n < 50; ++n) ++found[look()];
  EXPECT_EQ(found["none"] + found["untold"], 50);
  EXPECT_LT(found["untold"], 10);
  for (test::ChildProcess& churn : churns) churn.kill();
}

}  // namespace
