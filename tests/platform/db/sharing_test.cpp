// Two servers on one file, in this process and in a second one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/switches.h"
#include "tests/support/child_process.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

class Sharing : public testing::Test {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(false);
    table_ = (root_.drive('c') / "parcels.dbf").string();
    index_ = (root_.drive('c') / "key.ntx").string();
    db::DbServer::DBCreate(table_, {{"KEY", 'C', 8, 0}, {"N", 'N', 6, 0}});
    db::DbServer server(table_, false, false);
    server.CreateOrder(index_, "KEY");
    for (int i = 1; i <= 5; ++i) {
      server.Append();
      server.FieldPut("KEY", rt::Value("K" + std::to_string(i * 10)));
      server.FieldPut("N", rt::Value(i));
      server.Commit();
    }
  }
  void TearDown() override { rt::SetDeleted(hide_); }
  // The table with its index; throws, with the reason, when the index does not open (in a
  // child process too, whose exit code then says so).
  std::unique_ptr<db::DbServer> open(bool shared = true) {
    auto server = std::make_unique<db::DbServer>(table_, shared, false);
    if (server->Used() && !server->SetIndex(index_))
      throw std::runtime_error("the index did not open: " + server->Status().Caption());
    return server;
  }
  // Runs a holder that opens the table and its index and takes what `take` takes, and kills it
  // while another task reads its state; that reader goes with the object returned (none when
  // the holder took nothing), so the caller's next steps run beside it.
  std::optional<test::StateReader> killHolderBeingRead(
      const std::function<bool(db::DbServer&)>& take) {
    test::ChildProcess holder([&](test::ChildProcess::Link& test) {
      auto server = open();  // the table and its index mapped
      const bool held = server->Used() && server->OrderCount() == 1 && take(*server);
      test.send(held ? std::to_string(getpid()) : "no");
      test.waitForEnd();
      return 0;
    });
    const std::string pid = holder.readLine().value_or("no");
    if (pid == "no") return std::nullopt;
    std::optional<test::StateReader> reader(std::in_place, std::stoi(pid));
    holder.kill();
    return reader;
  }
  test::TempRoot root_;
  std::string table_, index_;
  bool hide_ = false;
};

TEST_F(Sharing, RecordAndFileLocksExcludeEachOther) {
  auto a = open(), b = open();
  a->GoTo(1);
  b->GoTo(1);
  ASSERT_TRUE(a->LockCurrentRecord());
  EXPECT_FALSE(b->LockCurrentRecord());
  EXPECT_FALSE(b->FLock());
  EXPECT_TRUE(b->RLock(2));
  auto bound = db::SetLockWaitBound(std::chrono::milliseconds(50));
  EXPECT_THROW(b->FieldPut("N", rt::Value(9)), rt::RuntimeError);  // record 1's lock refused
  db::SetLockWaitBound(bound);
  a->Unlock();
  EXPECT_TRUE(b->LockCurrentRecord());
  b->Unlock();
  ASSERT_TRUE(a->FLock());
  EXPECT_FALSE(b->RLock(3));
  ASSERT_TRUE(a->Append());  // keeps the file lock
  EXPECT_FALSE(b->RLock(3));
  a->Unlock();
  EXPECT_TRUE(b->RLock(3));
}

TEST_F(Sharing, ChangesOfOneServerAreSeenByTheOther) {
  auto a = open(), b = open();
  b->GoTop();
  ASSERT_TRUE(a->Append());
  a->FieldPut("KEY", rt::Value("K05"));
  ASSERT_TRUE(b->Append());  // both append: distinct records
  b->FieldPut("KEY", rt::Value("K99"));
  EXPECT_EQ(a->RecNo(), 6);
  EXPECT_EQ(b->RecNo(), 7);
  a->Commit();
  b->Commit();
  a->Unlock();
  b->Unlock();
  EXPECT_EQ(a->RecCount(), 7);
  EXPECT_TRUE(b->Seek(rt::Value("K05")));
  EXPECT_EQ(b->RecNo(), 6);
  EXPECT_TRUE(a->Seek(rt::Value("K99")));
  EXPECT_EQ(a->RecNo(), 7);

  // A key change through one server moves the record in the other's order.
  a->GoTo(1);
  ASSERT_TRUE(a->LockCurrentRecord());
  a->FieldPut("KEY", rt::Value("K00"));
  a->Commit();
  a->Unlock();
  b->GoTop();
  EXPECT_EQ(b->RecNo(), 1);
  EXPECT_EQ(b->FieldGet("KEY").string(), "K00     ");
  std::vector<int32_t> order;
  for (; !b->EoF(); b->Skip(1)) order.push_back(b->RecNo());
  EXPECT_EQ(order, (std::vector<int32_t>{1, 6, 2, 3, 4, 5, 7}));
}

TEST_F(Sharing, ExclusiveOpensRefuseOtherUsers) {
  {
    auto exclusive = open(false);
    ASSERT_TRUE(exclusive->Status().empty());
    auto shared = open(true);
    EXPECT_FALSE(shared->Used());
    EXPECT_FALSE(shared->Status().empty());
    EXPECT_FALSE(open(false)->Used());
  }
  auto shared = open(true);
  ASSERT_TRUE(shared->Used());
  rt::NetErr(false);
  auto exclusive = open(false);
  EXPECT_FALSE(exclusive->Used());
  EXPECT_EQ(exclusive->Status().NameSym().key(), "INUSE");
  EXPECT_TRUE(rt::NetErr());
  rt::NetErr(false);
}

TEST_F(Sharing, RecordLockHeldByAnotherProcess) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    db::DbServer server(table_, true, false);
    server.GoTo(3);
    char c = server.LockCurrentRecord() ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  test::StateReader reader(child);  // keeps the ended holder's memory a while
  auto server = open();
  server->GoTo(3);
  EXPECT_FALSE(server->LockCurrentRecord());
  EXPECT_TRUE(server->RLock(4));
  (void)!write(release[1], &c, 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(server->LockCurrentRecord());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// The mark of a holder that has just died goes with it, though another task (ps, top, a
// desktop monitor) reads its memory's state as it ends: an exclusive open right after the reap
// is never refused, the table's nor its index's.
TEST_F(Sharing, AnExclusiveOpenRightAfterAHolderDiedIsNotRefused) {
  int refused = 0;
  for (int round = 0; round < 150; ++round) {
    const auto reader = killHolderBeingRead([](db::DbServer&) { return true; });
    ASSERT_TRUE(reader);
    auto exclusive = open(false);
    refused += !exclusive->Used() || exclusive->OrderCount() != 1;
  }
  EXPECT_EQ(refused, 0);
}

// So do the locks of a holder that has just died, though another task reads its state as it
// ends: its record, file, header (append) and index locks, each taken again at once, are never
// refused.
TEST_F(Sharing, LocksOfAHolderThatDiedAreFreeRightAfterIt) {
  const auto bound = db::SetLockWaitBound(std::chrono::milliseconds(0));  // one try each
  auto ours = open();
  const std::map<std::string, int> none{{"file", 0}, {"header", 0}, {"index", 0}, {"record", 0}};
  auto refused = none;
  for (int round = 0; round < 150; ++round) {
    const auto reader = killHolderBeingRead([](db::DbServer& holder) {
      if (!holder.FLock() || !holder.BeginBatch() || !holder.LockAppends() || !holder.GoTo(3))
        return false;
      holder.FieldPut("KEY", rt::Value("K31"));  // the record's and the index's locks
      return true;
    });
    ASSERT_TRUE(reader);
    refused["record"] += !ours->RLock(3);
    refused["file"] += !ours->FLock();
    ours->Unlock();
    ASSERT_TRUE(ours->BeginBatch());
    refused["header"] += !ours->LockAppends();
    ours->GoTo(4);
    try {
      ours->FieldPut("KEY", rt::Value("K41"));  // record 4 is free: the index lock
    } catch (const rt::RuntimeError&) {
      ++refused["index"];
    }
    ours->AbortBatch();
  }
  db::SetLockWaitBound(bound);
  EXPECT_EQ(refused, none);
}

// A holder alive keeps its mark: our open fails, with the network-error flag, naming the file.
TEST_F(Sharing, AnExclusiveHolderAliveRefusesTheOpen) {
  test::Peer peer;
  ASSERT_EQ(peer.run("open " + table_ + " exclusive"), "ok");
  for (bool shared : {true, false}) {
    rt::NetErr(false);
    db::DbServer server(table_, shared, false);
    EXPECT_FALSE(server.Used());
    EXPECT_TRUE(rt::NetErr());
    EXPECT_NE(server.Status().Caption().find(table_), std::string::npos)
        << server.Status().Caption();
  }
  rt::NetErr(false);
}

// Another program's process locks at the standard offsets stop ours, within the wait bound;
// its appends show in our order.
TEST_F(Sharing, AnotherProgramsLocksAndAppends) {
  auto bound = db::SetLockWaitBound(std::chrono::milliseconds(100));
  auto ours = open();
  test::Peer peer;
  ASSERT_EQ(peer.run("open " + table_ + " shared"), "ok");
  ASSERT_EQ(peer.run("record " + table_ + " 3"), "ok");
  ours->GoTo(3);
  EXPECT_FALSE(ours->LockCurrentRecord());
  EXPECT_FALSE(ours->FLock());
  EXPECT_TRUE(ours->RLock(4));
  ours->Unlock();
  ASSERT_EQ(peer.run("filelock " + table_), "ok");
  EXPECT_FALSE(ours->RLock(5));
  ASSERT_EQ(peer.run("unlock " + table_ + " 1000000001 1000000000"), "ok");
  ASSERT_EQ(peer.run("header " + table_), "ok");
  rt::NetErr(false);
  EXPECT_FALSE(ours->Append());
  EXPECT_TRUE(rt::NetErr());
  ASSERT_EQ(peer.run("unlock " + table_ + " 1000000000 1"), "ok");
  ASSERT_EQ(peer.run("header " + index_), "ok");  // the index lock
  ours->GoTo(2);
  ASSERT_TRUE(ours->LockCurrentRecord());
  ours->FieldPut("KEY", rt::Value("K99"));
  EXPECT_THROW(ours->Commit(), rt::RuntimeError);
  ASSERT_EQ(peer.run("close " + index_), "ok");
  ours->Commit();
  ours->Unlock();

  ASSERT_EQ(peer.run("append " + table_ + " 2 index=" + index_ + " KEY=K25"), "ok");
  EXPECT_EQ(ours->RecCount(), 7);
  std::vector<int32_t> order;
  for (ours->GoTop(); !ours->EoF(); ours->Skip(1)) order.push_back(ours->RecNo());
  EXPECT_EQ(order, (std::vector<int32_t>{1, 6, 7, 3, 4, 5, 2}));
  db::SetLockWaitBound(bound);
}

// Another program changes the key of the record ours stands on: every move after it starts
// from the order as it stands, and the walk that follows sees each record once.
TEST_F(Sharing, MovesAfterAnotherProgramChangedTheKeyOurRecordHolds) {
  struct Case {
    const char* move;
    std::function<void(db::DbServer&)> go;
    std::vector<int32_t> walk;  // the record after the move, then each Skip(1) to the end
  };
  const std::vector<Case> cases = {
      {"GoTop", [](db::DbServer& s) { s.GoTop(); }, {1, 2, 4, 5, 3}},
      {"Seek", [](db::DbServer& s) { s.Seek(rt::Value("K20")); }, {2, 4, 5, 3}},
      {"GoTo", [](db::DbServer& s) { s.GoTo(1); }, {1, 2, 4, 5, 3}},
      {"GoBottom", [](db::DbServer& s) { s.GoBottom(); }, {3}},
  };
  test::Peer peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    auto ours = open();
    ASSERT_TRUE(ours->Seek(rt::Value("K30")));
    ASSERT_EQ(peer.run("put " + table_ + " 3 index=" + index_ + " KEY=Z"), "ok");
    c.go(*ours);
    std::vector<int32_t> walk;
    for (int steps = 0; !ours->EoF() && steps < 10; ++steps, ours->Skip(1))
      walk.push_back(ours->RecNo());
    EXPECT_EQ(walk, c.walk);
    ours.reset();
    ASSERT_EQ(peer.run("put " + table_ + " 3 index=" + index_ + " KEY=K30"), "ok");
  }
}

// A field asked for before the rest of its record is read as it stands now: as another program
// wrote it a moment ago, as our batch staged it (changed or appended).
TEST_F(Sharing, AFieldAloneIsReadAsWrittenAMomentAgoOrAsStaged) {
  auto ours = open();
  test::Peer peer;
  ours->GoTo(3);
  EXPECT_EQ(ours->FieldBytes(1), "K30     ");
  ASSERT_EQ(peer.run("put " + table_ + " 3 index=" + index_ + " KEY=K33"), "ok");
  ours->GoTo(3);
  EXPECT_EQ(ours->FieldBytes(1), "K33     ");
  EXPECT_EQ(ours->FieldBytes(2), "     3");

  ASSERT_TRUE(ours->BeginBatch());
  ours->GoTo(2);
  ours->FieldPut("N", rt::Value(77));
  ASSERT_TRUE(ours->Append());
  ours->FieldPut("KEY", rt::Value("K77"));
  ours->Commit();
  for (const auto& [record, field, bytes] :
       {std::tuple{2, 2, "    77"}, {2, 1, "K20     "}, {6, 1, "K77     "}}) {
    ours->GoTo(record);
    EXPECT_EQ(ours->FieldBytes(field), bytes) << "record " << record << " field " << field;
  }
  ours->AbortBatch();
  ours->GoTo(2);
  EXPECT_EQ(ours->FieldBytes(2), "     2");
}

// Creating a table (with its memo file) or an index never empties a file another program
// has open.
TEST_F(Sharing, NothingIsCreatedOverAFileAnotherProgramHasOpen) {
  const std::string notes = (root_.drive('c') / "notes.dbf").string();
  const std::vector<db::FieldInfo> memo = {{"TEXT", 'M', 10, 0}};
  db::DbServer::DBCreate(notes, memo);
  {
    db::DbServer server(notes, false, false);
    server.Append();
    server.FieldPut("TEXT", rt::Value("kept"));
  }
  const fs::path memoFile = root_.drive('c') / "notes.dbt";
  auto files = [&] {
    return test::readFile(table_) + test::readFile(index_) + test::readFile(notes) +
           test::readFile(memoFile);
  };
  test::Peer peer;
  for (const std::string& file : {table_, index_, notes})
    ASSERT_EQ(peer.run("open " + file + " shared"), "ok");
  const std::string before = files();
  EXPECT_THROW(db::DbServer::DBCreate(table_, std::vector<db::FieldInfo>{{"KEY", 'C', 8, 0}}),
               rt::RuntimeError);
  EXPECT_THROW(db::DbServer::DBCreate(notes, memo), rt::RuntimeError);
  db::DbServer server(table_, true, false);
  EXPECT_THROW(server.CreateOrder(index_, "KEY"), rt::RuntimeError);
  EXPECT_EQ(files(), before);
}

// Two processes appending at once keep the table and its index whole.
TEST_F(Sharing, ConcurrentAppendsFromTwoProcesses) {
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int ok = 0;
      try {
        auto server = open();
        for (int i = 0; i < 300; ++i) {
          if (!server->Append()) continue;
          server->FieldPut("KEY", rt::Value("P" + std::to_string(p) + "-" + std::to_string(i)));
          server->FieldPut("N", rt::Value(i));
          server->Commit();
          server->Unlock();
          ++ok;
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child %d: %s\n", p, e.what());
      }
      _exit(ok == 300 ? 0 : 1);
    }
    children.push_back(child);
  }
  {  // read while they write: every walk is in order
    auto reader = open();
    for (int round = 0; round < 20; ++round) {
      std::vector<std::string> keys;
      for (reader->GoTop(); !reader->EoF(); reader->Skip(1))
        keys.push_back(reader->FieldGet("KEY").string());
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
      reader->Seek(rt::Value("P0-1"));
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto server = open();
  EXPECT_EQ(server->RecCount(), 605);
  std::vector<std::pair<std::string, int32_t>> walked;
  for (server->GoTop(); !server->EoF(); server->Skip(1))
    walked.emplace_back(server->FieldGet("KEY").string(), server->RecNo());
  ASSERT_EQ(walked.size(), 605u);
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  EXPECT_TRUE(server->Seek(rt::Value("P1-299")));
  EXPECT_EQ(server->FieldGet("N").integer(), 299);
}

}  // namespace
