// Memo texts beside another program that writes the same memo file: every text is written under
// the memo lock the other programs take (the first byte of the .dbt), held while its blocks are
// chosen and written and no longer, so that no text takes another's blocks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/in_memory/array_server.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/strings.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using test::peerMemoText;

class MemoSharing : public testing::Test {
 protected:
  void SetUp() override {
    table_ = (root_.drive('c') / "notes.dbf").string();
    memo_ = (root_.drive('c') / "notes.dbt").string();
    create();
  }
  // The table anew, empty.
  void create() { db::DbServer::DBCreate(table_, {{"TAG", 'C', 12, 0}, {"TEXT", 'M', 10, 0}}); }
  // Rows whose text is not the one its writer wrote for the row's tag: ours "O-i" (round 0),
  // the peer's "P-i" (round peerRound).
  std::vector<std::string> wrongTexts(size_t size, int peerRound) {
    db::DbServer fresh(table_, true, true);
    std::vector<std::string> wrong;
    for (fresh.GoTop(); !fresh.EoF(); fresh.Skip(1)) {
      const std::string tag = rt::Trim(fresh.FieldGet("TAG").string());
      const int round = tag.starts_with("P-") ? peerRound : 0;
      if (fresh.FieldGet("TEXT").string() != peerMemoText(tag, round, size)) wrong.push_back(tag);
    }
    return wrong;
  }
  test::TempRoot root_;
  std::string table_, memo_;
};

// Each road of ours waits for the memo lock another program holds (refused within the wait
// bound) and writes once it is free; it holds the lock no longer than its write, not to the
// end of its batch.
TEST_F(MemoSharing, WritesWaitForTheOtherProgramsMemoLock) {
  const auto bound = db::SetLockWaitBound(std::chrono::milliseconds(100));
  test::Peer peer;
  ASSERT_EQ(peer.run("open " + memo_ + " shared"), "ok");
  auto freeAfterwards = [&] {
    EXPECT_EQ(peer.run("lock " + memo_ + " 0 1"), "ok") << "ours still holds the memo lock";
    EXPECT_EQ(peer.run("unlock " + memo_ + " 0 1"), "ok");
  };
  struct Road {
    const char* name;
    std::function<void(db::DbServer&, const std::string&)> write;
  };
  const std::vector<Road> roads = {
      {"single write",
       [&](db::DbServer& s, const std::string& text) {
         s.FieldPut("TEXT", rt::Value(text));
         s.Commit();
         freeAfterwards();
       }},
      {"batch",
       [&](db::DbServer& s, const std::string& text) {
         ASSERT_TRUE(s.BeginBatch());
         s.FieldPut("TEXT", rt::Value(text));
         freeAfterwards();
         ASSERT_TRUE(s.EndBatch()) << s.Status().Caption();
       }},
  };
  db::DbServer ours(table_, true, false);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ASSERT_TRUE(ours.Append());
    ours.FieldPut("TAG", rt::Value(std::string("O-") + road.name));
    ours.Commit();
    ASSERT_EQ(peer.run("lock " + memo_ + " 0 1"), "ok");
    try {
      road.write(ours, "refused");
      ADD_FAILURE() << "written under the other program's memo lock";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.error().genCode, rt::EG_LOCK);
      EXPECT_EQ(fs::path(e.error().fileName), fs::path(memo_));
    }
    if (ours.InBatch()) ours.AbortBatch();
    ASSERT_EQ(peer.run("unlock " + memo_ + " 0 1"), "ok");
    road.write(ours, road.name);
    ours.Unlock();
  }
  db::SetLockWaitBound(bound);
  db::DbServer fresh(table_, true, true);
  for (fresh.GoTop(); !fresh.EoF(); fresh.Skip(1))
    EXPECT_EQ(fresh.FieldGet("TEXT").string(), roads[fresh.RecNo() - 1].name);
}

// Another program appends rows with texts, or gives its rows new texts over and over, while
// ours appends rows with texts by single writes, in batches and through CopyDB: every text
// reads back as its writer wrote it.
TEST_F(MemoSharing, TextsWrittenAtOnceBesideAnotherProgramStayTheirWritersOwn) {
  constexpr size_t kSize = 3000;
  using Writer = std::function<void(const std::shared_ptr<db::DbServer>&, int first, int rows)>;
  auto row = [&](db::DbServer& s, int i) {
    ASSERT_TRUE(s.Append());
    const std::string tag = "O-" + std::to_string(i);
    s.FieldPut("TAG", rt::Value(tag));
    s.FieldPut("TEXT", rt::Value(peerMemoText(tag, 0, kSize)));
    s.Commit();
  };
  const Writer singly = [&](const std::shared_ptr<db::DbServer>& s, int first, int rows) {
    for (int i = first; i < first + rows; ++i) {
      row(*s, i);
      s->Unlock();
    }
  };
  const Writer inBatches = [&](const std::shared_ptr<db::DbServer>& s, int first, int rows) {
    for (int i = first; i < first + rows;) {
      ASSERT_TRUE(s->BeginBatch()) << s->Status().Caption();
      for (const int end = i + 20; i < end && i < first + rows; ++i) row(*s, i);
      ASSERT_TRUE(s->EndBatch()) << s->Status().Caption();
    }
  };
  const Writer byCopyDB = [&](const std::shared_ptr<db::DbServer>& s, int first, int rows) {
    rt::ArrayRef data = rt::makeArray();
    for (int i = first; i < first + rows; ++i) {
      const std::string tag = "O-" + std::to_string(i);
      data->push_back(rt::makeArray({tag, peerMemoText(tag, 0, kSize)}));
    }
    db::ArrayServer copy(
        rt::makeArray({rt::makeArray({"TAG", "C", 12, 0}), rt::makeArray({"TEXT", "M", 10, 0})}),
        data);
    ASSERT_TRUE(copy.CopyDB(rt::Value(s)));
  };
  struct Case {
    const char* name;
    std::string theirs;  // the peer's command run beside ours
    int theirRound;      // the round of the peer's texts at the end
    const Writer& ours;
  };
  const std::string appends = "memos " + table_ + " 300 3000 P";
  const std::string changes = "rememos " + table_ + " 200 P 3000";
  const std::vector<Case> cases = {{"single writes beside appends", appends, 0, singly},
                                   {"single writes beside changes", changes, 200, singly},
                                   {"batches beside appends", appends, 0, inBatches},
                                   {"batches beside changes", changes, 200, inBatches},
                                   {"CopyDB beside changes", changes, 200, byCopyDB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    create();
    test::Peer peer;
    if (c.theirRound > 0) {
      ASSERT_EQ(peer.run("memos " + table_ + " 50 3000 P"), "ok");
    }
    auto ours = std::make_shared<db::DbServer>(table_, true, false);
    ASSERT_TRUE(peer.start(c.theirs));
    std::optional<std::string> answer;
    for (int written = 0; !answer && written < 3000; written += 100) {  // while the peer writes
      c.ours(ours, written + 1, 100);
      answer = peer.answer(std::chrono::milliseconds(0));
    }
    if (!answer) answer = peer.answer(std::chrono::minutes(5));
    ASSERT_TRUE(answer) << "the peer's \"" << c.theirs << "\" had not ended after five minutes";
    EXPECT_EQ(*answer, "ok");
    ours->Close();
    EXPECT_EQ(wrongTexts(kSize, c.theirRound), std::vector<std::string>{});
  }
}

// A text whose end byte another program has not written yet, while it holds the memo lock:
// read once its write is done, not called damaged.
TEST_F(MemoSharing, ATextBeingWrittenIsReadOnceTheWritersMemoLockIsFree) {
  {
    db::DbServer ours(table_, true, false);
    ASSERT_TRUE(ours.Append());
    ours.FieldPut("TEXT", rt::Value(std::string("x")));  // block 1
    ASSERT_TRUE(ours.Commit());
  }
  const std::string header = test::readFile(memo_).substr(0, 512);
  std::string whole = header + "hello world\x1A\x1A";
  whole.resize(1024, '\0');
  std::ofstream(memo_ + ".whole", std::ios::binary) << whole;
  std::ofstream(memo_, std::ios::binary | std::ios::trunc) << header << "hello world";

  const auto bound = db::SetLockWaitBound(std::chrono::minutes(5));  // for the peer's write
  test::Peer peer;
  ASSERT_EQ(peer.run("lock " + memo_ + " 0 1"), "ok");
  for (const std::string& command :
       {std::string("sleep 300"), "copy " + memo_ + ".whole " + memo_, "unlock " + memo_ + " 0 1"})
    ASSERT_TRUE(peer.start(command));
  db::DbServer ours(table_, true, true);
  EXPECT_EQ(ours.FieldGet("TEXT").string(), "hello world");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(peer.answer(), "ok");
  db::SetLockWaitBound(bound);
}

// Ours reads the rows' texts over and over while another program gives them new ones: each
// reads whole, as one round of its writer wrote it.
TEST_F(MemoSharing, TextsReadWhileAnotherProgramWritesThemAreWhole) {
  constexpr size_t kSize = 1500;
  test::Peer peer;
  ASSERT_EQ(peer.run("memos " + table_ + " 40 1500 P"), "ok");
  db::DbServer ours(table_, true, true);
  ASSERT_TRUE(peer.start("rememos " + table_ + " 150 P 1500"));
  std::optional<std::string> answer;
  int reads = 0;
  std::vector<std::string> wrong;
  while (!(answer = peer.answer(std::chrono::milliseconds(0)))) {
    for (ours.GoTop(); !ours.EoF(); ours.Skip(1), ++reads) {
      const std::string tag = rt::Trim(ours.FieldGet("TAG").string());
      const std::string text = ours.FieldGet("TEXT").string();
      const int round = text.starts_with(tag + "/") ? std::atoi(text.c_str() + tag.size() + 1) : -1;
      if (text != peerMemoText(tag, round, kSize)) wrong.push_back(tag + ": " + text.substr(0, 40));
    }
  }
  EXPECT_EQ(*answer, "ok");
  EXPECT_GT(reads, 40);
  EXPECT_EQ(wrong, std::vector<std::string>{});
}

}  // namespace
