// Another program rebuilds an index in place with another definition while ours holds it open:
// nothing of ours reads or writes it with the old layout. Afterwards the index is what the other
// program wrote, or a tree a fresh build of its definition gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 400;
constexpr int kChanges = 32;

struct Definition {
  const char* name;
  const char* key;
  const char* forCondition;
  bool unique;
  bool descending;
};

// Each key twice (a UNIQUE order holds one of them); N counts the rows.
void writeTable(const fs::path& table) {
  db::DbServer::DBCreate(table.string(), {{"KEY", 'C', 10, 0}, {"N", 'N', 6, 0}});
  db::DbServer server(table.string(), false, false);
  for (int i = 1; i <= kRows; ++i) {
    server.Append();
    server.FieldPut("KEY", rt::Value(dbtest::rowKey((i + 1) / 2)));
    server.FieldPut("N", rt::Value(i));
    server.Commit();
  }
}

// An index of the table's rows with this definition, built from a copy of the table.
std::string freshBuild(const fs::path& table, const fs::path& scratch, const db::NtxHeader& h) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  fs::copy_file(table, scratch / "roll.dbf");
  db::DbServer server((scratch / "roll.dbf").string(), false, false);
  server.CreateOrder((scratch / "k.ntx").string(), h.keyExpression, h.forCondition, h.unique,
                     h.descending);
  server.Close();
  return (scratch / "k.ntx").string();
}

// The entries of an index in its order: (key, record) each.
std::vector<std::pair<std::string, uint32_t>> entries(const fs::path& file) {
  db::NtxIndex index(file, false, true);
  std::vector<std::pair<std::string, uint32_t>> all;
  for (bool on = index.first(); on; on = index.next())
    all.emplace_back(index.currentKey(), index.currentRecord());
  return all;
}

// Whether the index holds what a fresh build of its definition over the table holds: the same
// keys in the same order, each with the same records (equal keys in any record order).
bool likeAFreshBuild(const fs::path& table, const fs::path& index, const fs::path& scratch) {
  const auto held = entries(index);
  auto fresh = entries(freshBuild(table, scratch, db::NtxIndex(index, false, true).header()));
  auto keys = [](const auto& list) {
    std::vector<std::string> k;
    for (const auto& entry : list) k.push_back(entry.first);
    return k;
  };
  if (keys(held) != keys(fresh)) return false;
  auto sortedHeld = held;
  std::sort(sortedHeld.begin(), sortedHeld.end());
  std::sort(fresh.begin(), fresh.end());
  return sortedHeld == fresh;
}

class IndexRedefined : public testing::TestWithParam<Definition> {
 protected:
  void SetUp() override {
    live_ = root_.drive('c') / "live";
    other_ = root_.drive('c') / "other";
    fs::create_directories(live_);
    fs::create_directories(other_);
    writeTable(live_ / "roll.dbf");
    {
      db::DbServer server((live_ / "roll.dbf").string(), false, false);
      server.CreateOrder((live_ / "k.ntx").string(), "KEY");
    }
    fs::copy_file(live_ / "roll.dbf", other_ / "roll.dbf");
    const Definition& d = GetParam();
    db::DbServer server((other_ / "roll.dbf").string(), false, false);
    ASSERT_TRUE(server.CreateOrder((other_ / "k.ntx").string(), d.key, d.forCondition, d.unique,
                                   d.descending));
    server.Close();
    tableBefore_ = test::readFile(live_ / "roll.dbf");
  }
  std::unique_ptr<db::DbServer> open() {
    auto server = std::make_unique<db::DbServer>((live_ / "roll.dbf").string(), true, false);
    EXPECT_TRUE(server->SetIndex((live_ / "k.ntx").string()));
    for (server->GoTop(); !server->EoF();) server->Skip(1);  // every page cached
    return server;
  }
  std::string rebuildCommand(int gapMs = 9) const {
    return "rebuild " + (other_ / "k.ntx").string() + " " + (live_ / "k.ntx").string() + " " +
           std::to_string(gapMs);
  }
  // A step of ours after the rebuild began: true when it went through, false when it raised
  // that the index is being rebuilt or was rebuilt with another definition (naming it); any
  // other error fails the test.
  static bool wentThrough(const std::function<void()>& step) {
    try {
      step();
      return true;
    } catch (const rt::RuntimeError& e) {
      const rt::Error& error = e.error();
      EXPECT_EQ(error.genCode, rt::EG_SHARED) << e.what();
      if (error.osCode != db::kIndexBeingWritten) {
        EXPECT_EQ(error.osCode, db::kIndexRedefined) << e.what();
        EXPECT_EQ(error.description,
                  "Another program rebuilt k.ntx with another definition; open it again");
      }
      return false;
    }
  }
  // kChanges key changes, each committed on its own; how many went through.
  int changeKeys(db::DbServer& server, int from) {
    int through = 0;
    for (int record = from; record < from + kChanges; ++record)
      through += wentThrough([&] {
        server.GoTo(record);
        if (!server.LockCurrentRecord()) throw std::logic_error("record lock refused");
        server.FieldPut("KEY", rt::Value("Z" + std::to_string(100000 + record)));
        server.Commit();
        server.Unlock();
      });
    wentThrough([&] { server.Unlock(); });  // a change left pending raises again
    return through;
  }
  // The table as it was (no change of ours went through), its index what a fresh build of the
  // index's definition gives.
  void expectIndexWhole() {
    EXPECT_EQ(test::readFile(live_ / "roll.dbf"), tableBefore_);
    EXPECT_TRUE(likeAFreshBuild(live_ / "roll.dbf", live_ / "k.ntx", root_.drive('c') / "fresh"));
  }
  void batchWithRebuild(bool afterFirstChange) {
    auto server = open();
    test::Peer peer;
    const auto change = [&](int record) {
      return wentThrough([&] {
        server->GoTo(record);
        server->FieldPut("KEY", rt::Value("Y" + std::to_string(100000 + record)));
        server->Commit();  // into the batch: its index lock is held from here to its end
      });
    };
    {
      dbtest::ScopedBatch batch(*server);
      ASSERT_TRUE(batch.open());
      if (afterFirstChange) {
        ASSERT_TRUE(change(1));
      }
      ASSERT_TRUE(peer.start(rebuildCommand(afterFirstChange ? 0 : 150)));
      while (fs::file_size(live_ / "k.ntx") != 0) std::this_thread::yield();  // emptied
      for (int record = 2; record <= 8; ++record) change(record);
      EXPECT_FALSE(wentThrough([&] {
        if (!batch.Commit()) throw rt::RuntimeError(server->LastError());
      })) << "a batch committed into the index another program rebuilt";
    }
    EXPECT_EQ(peer.answer(), "ok");
    EXPECT_EQ(changeKeys(*server, 20), 0);
    server.reset();
    expectIndexWhole();
  }
  test::TempRoot root_;
  fs::path live_, other_;
  std::string tableBefore_;
};

// Rebuilt between our reads: the next read, and every change after it, raise the error.
TEST_P(IndexRedefined, BeforeAReadNothingReadsOrWritesTheOldLayout) {
  auto server = open();
  test::Peer peer;
  ASSERT_EQ(peer.run(rebuildCommand()), "ok");
  EXPECT_FALSE(wentThrough([&] { server->Seek(rt::Value(dbtest::rowKey(7))); }));
  EXPECT_FALSE(wentThrough([&] { server->GoTop(), server->Skip(1); }));
  EXPECT_EQ(changeKeys(*server, 1), 0);
  server.reset();
  expectIndexWhole();
}

// Rebuilt between a change and its commit: the commit writes nothing, the record neither.
TEST_P(IndexRedefined, BetweenAChangeAndItsCommitTheCommitWritesNothing) {
  auto server = open();
  test::Peer peer;
  server->GoTo(3);
  ASSERT_TRUE(server->LockCurrentRecord());
  server->FieldPut("KEY", rt::Value("Z3"));
  ASSERT_EQ(peer.run(rebuildCommand()), "ok");
  EXPECT_FALSE(wentThrough([&] { server->Commit(); }));
  wentThrough([&] { server->Unlock(); });
  EXPECT_EQ(changeKeys(*server, 10), 0);
  server.reset();
  expectIndexWhole();
}

// Rebuilt during a batch, begun before the batch's first key change (the change waits for the
// rebuild, then raises) or after it (the other program empties the index and waits for our
// lock; the batch's commit fails): nothing of the batch stays.
TEST_P(IndexRedefined, DuringABatchBeforeItsFirstChangeNothingOfItStays) {
  batchWithRebuild(false);
}
TEST_P(IndexRedefined, DuringABatchAfterItsFirstChangeNothingOfItStays) {
  batchWithRebuild(true);
}

INSTANTIATE_TEST_SUITE_P(Variants, IndexRedefined,
                         testing::Values(Definition{"OtherKeySameWidth", "RIGHT(KEY,5)+LEFT(KEY,5)",
                                                    "", false, false},
                                         Definition{"Descending", "KEY", "", false, true},
                                         Definition{"WiderKey", "KEY+\"ab\"", "", false, false},
                                         Definition{"ForCondition", "KEY", "N > 100", false, false},
                                         Definition{"Unique", "KEY", "", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
