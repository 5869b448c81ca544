// Random appends, key changes, deletes and recalls on a table whose indexes another program kept
// (fixtures/peer/moved.dbf) and on one we start empty, over orders with many equal keys, a FOR
// order and a UNIQUE order. After every step each index holds exactly the table's records under
// their current keys, and GoTo and Skip agree with the orders as they stand. Each seed is a run
// (tests/support/seeds.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/db/index_check.h"
#include "tests/support/seeds.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSteps = 1500;
const char* const kCodes[] = {"AAA", "BBB", "CCC", "DDD"};
const char* const kNames[] = {"ANN", "BOB", "CAROL", "DAN", "EVE"};

struct Order {
  const char* file;
  const char* key;
  const char* condition;
  bool unique;
};
// Those the other program kept first (when there), then ours.
const Order kOrders[] = {{"movedcode.ntx", "CODE", "", false},
                         {"movedact.ntx", "ACTIVE", "", false},
                         {"named.ntx", "NAME", "ACTIVE .AND. .NOT. DELETED()", false},
                         {"codeuniq.ntx", "CODE", "", true}};

// From moved.dbf or empty, and the seed.
class IndexModel : public testing::TestWithParam<std::tuple<bool, uint32_t>> {
 protected:
  void SetUp() override {
    hide_ = rt::SetDeleted(false);
    dir_ = root_.drive('c');
    random_.seed(std::get<1>(GetParam()));
    zeroSkips_.seed(std::get<1>(GetParam()));
  }
  void TearDown() override { rt::SetDeleted(hide_); }

  std::unique_ptr<db::DbServer> openTable() {
    const fs::path table = dir_ / "moved.dbf";
    const bool moved = std::get<0>(GetParam());
    if (moved) {
      for (const char* name : {"moved.dbf", "movedcode.ntx", "movedact.ntx"}) {
        fs::copy_file(dbtest::peerFixture(name), dir_ / name);
        fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write);
      }
    } else {
      db::DbServer::DBCreate(table.string(),
                             {{"CODE", 'C', 3, 0}, {"ACTIVE", 'L', 1, 0}, {"NAME", 'C', 12, 0}});
    }
    auto server = std::make_unique<db::DbServer>(table.string(), true, false);
    for (const Order& order : kOrders) {
      const std::string file = (dir_ / order.file).string();
      if (fs::exists(file))
        server->SetIndex(file);
      else
        server->CreateOrder(file, order.key, order.condition, order.unique);
    }
    return server;
  }

  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

  // One random change through the server; the record it leaves current.
  void change(db::DbServer& server, std::string& what) {
    const int kind = server.RecCount() < 20 ? 0 : pick(10);
    if (kind == 0) {
      ASSERT_TRUE(server.Append());
      what = "append";
    } else {
      server.GoTo(1 + pick(server.RecCount()));
      what = "record " + std::to_string(server.RecNo());
    }
    if (kind <= 6) {  // new values: any of the keys, one or all
      const int field = kind == 0 ? 3 : pick(4);
      if (field == 0 || field == 3) server.FieldPut("CODE", rt::Value(kCodes[pick(4)]));
      if (field == 1 || field == 3) server.FieldPut("ACTIVE", rt::Value(pick(2) == 0));
      if (field == 2 || field == 3) server.FieldPut("NAME", rt::Value(kNames[pick(5)]));
      what += " new values";
    } else if (kind <= 8) {
      server.Delete();
      what += " deleted";
    } else {
      server.Recall();
      what += " recalled";
    }
    ASSERT_TRUE(server.Commit());
  }

  // Where Skip(direction) from record must land in an order whose records stand so.
  struct Landing {
    int32_t record;
    bool bof, eof;
  };
  static Landing expected(const std::vector<int32_t>& order, int32_t record, int direction,
                          int32_t count) {
    const Landing end{count + 1, false, true};
    auto at = std::find(order.begin(), order.end(), record);
    if (at == order.end()) {  // left out: forward ends the order, backward starts it over
      if (direction > 0) return end;
      // An empty order: on the blank record with the end flag cleared, as a backward skip leaves
      // it.
      return order.empty() ? Landing{count + 1, true, false} : Landing{order.front(), true, false};
    }
    if (direction > 0) return at + 1 == order.end() ? end : Landing{*(at + 1), false, false};
    return at == order.begin() ? Landing{record, true, false} : Landing{*(at - 1), false, false};
  }

  void expectSkip(db::DbServer& server, const std::vector<int32_t>& order, int direction) {
    const int32_t from = server.RecNo();
    // Skip(0) reads the record again and keeps both end flags.
    Landing want = direction == 0 ? Landing{from, server.BoF(), server.EoF()}
                                  : expected(order, from, direction, server.RecCount());
    server.Skip(direction);
    EXPECT_EQ(server.RecNo(), want.record) << "Skip(" << direction << ") from " << from;
    EXPECT_EQ(server.BoF(), want.bof) << "Skip(" << direction << ") from " << from;
    EXPECT_EQ(server.EoF(), want.eof) << "Skip(" << direction << ") from " << from;
  }

  test::TempRoot root_;
  fs::path dir_;
  bool hide_ = false;
  std::mt19937 random_;
  std::mt19937 zeroSkips_;  // its own stream: the steps the seeds reach stay as they were
};

TEST_P(IndexModel, IndexesHoldEveryRecordOnceAndSkipsFollowThem) {
  auto server = openTable();
  ASSERT_EQ(server->OrderCount(), 4);
  for (int step = 1; step <= kSteps && !HasFailure(); ++step) {
    const int order = 1 + pick(4);
    server->SetOrder(rt::Value(order));
    SCOPED_TRACE("step " + std::to_string(step) + ", order " + kOrders[order - 1].file);
    std::string what;
    change(*server, what);
    SCOPED_TRACE(what);

    std::vector<fs::path> files;
    for (const Order& o : kOrders) files.push_back(dir_ / o.file);
    std::vector<test::IndexCheck> checks = test::checkIndexes(dir_ / "moved.dbf", files);
    for (const test::IndexCheck& check : checks) ASSERT_EQ(check.problems, "");
    const std::vector<int32_t>& walk = checks[order - 1].records;
    expectSkip(*server, walk, pick(2) ? 1 : -1);  // from the record just written
    if (zeroSkips_() % 2) expectSkip(*server, walk, 0);
    server->GoTo(1 + pick(server->RecCount()));
    expectSkip(*server, walk, pick(2) ? 1 : -1);
    if (zeroSkips_() % 2) expectSkip(*server, walk, 0);
  }
}

// The engine's answer the model gives for an order that holds no record: five rows, none in the
// FOR order; a backward skip from a row or from the top lands on the blank record (6), at the
// beginning, with the end flag cleared.
TEST(EmptyOrder, ABackwardSkipLandsOnTheBlankRecordWithTheEndFlagCleared) {
  test::TempRoot root;
  const fs::path table = root.drive('c') / "rows.dbf";
  db::DbServer::DBCreate(table.string(), {{"CODE", 'C', 3, 0}, {"ACTIVE", 'L', 1, 0}});
  db::DbServer server(table.string(), false, false);
  for (const char* code : kCodes) {
    ASSERT_TRUE(server.Append());
    server.FieldPut("CODE", rt::Value(code));
  }
  ASSERT_TRUE(server.Append());
  ASSERT_TRUE(server.CreateOrder((root.drive('c') / "k").string(), "CODE", "ACTIVE"));
  struct Case {
    int32_t from;  // 0: the top
    int32_t skip;
  };
  for (const Case& c : {Case{2, -1}, Case{0, -3}}) {
    if (c.from)
      server.GoTo(c.from);
    else
      server.GoTop();
    server.Skip(c.skip);
    EXPECT_EQ(server.RecNo(), 6) << c.from << " " << c.skip;
    EXPECT_TRUE(server.BoF()) << c.from << " " << c.skip;
    EXPECT_FALSE(server.EoF()) << c.from << " " << c.skip;
  }
}

// Skip(0) keeps BOF and EOF wherever the moves before left them: at the top after a backward
// skip, after GoTo(0), after a seek in an empty table.
TEST(ZeroSkip, KeepsBothEndFlags) {
  test::TempRoot root;
  struct Case {
    const char* moves;
    int rows;
    void (*move)(db::DbServer&);
  };
  const Case cases[] = {
      {"GoTop, Skip(-1)", 4, [](db::DbServer& s) { s.GoTop(), s.Skip(-1); }},
      {"GoTo(0)", 4, [](db::DbServer& s) { s.GoTo(0); }},
      {"Seek in an empty table", 0, [](db::DbServer& s) { s.Seek(rt::Value("BBB")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    const fs::path table = root.drive('c') / (std::to_string(c.rows) + ".dbf");
    db::DbServer::DBCreate(table.string(), {{"CODE", 'C', 3, 0}, {"ACTIVE", 'L', 1, 0}});
    db::DbServer server(table.string(), false, false);
    for (int i = 0; i < c.rows; ++i) {
      ASSERT_TRUE(server.Append());
      server.FieldPut("CODE", rt::Value(kCodes[i]));
    }
    ASSERT_TRUE(server.CreateOrder((root.drive('c') / std::to_string(c.rows)).string(), "CODE"));
    c.move(server);
    const bool eof = server.EoF();
    const int32_t record = server.RecNo();
    ASSERT_TRUE(server.BoF());
    server.Skip(0);
    EXPECT_TRUE(server.BoF());
    EXPECT_EQ(server.EoF(), eof);
    EXPECT_EQ(server.RecNo(), record);
  }
}

std::string runName(const testing::TestParamInfo<IndexModel::ParamType>& info) {
  const uint32_t seed = std::get<1>(info.param);
  return std::string(std::get<0>(info.param) ? "FromMoved" : "FromEmpty") + "_" +
         test::seedName({seed, info.index});
}

// Seeds 3 and 4 reach every landing of expected() from the empty start, a backward skip into
// the empty FOR order among them.
INSTANTIATE_TEST_SUITE_P(Starts, IndexModel,
                         testing::Combine(testing::Bool(), testing::ValuesIn(test::seeds({3, 4}))),
                         runName);

}  // namespace
