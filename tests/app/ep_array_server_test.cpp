// The program's in-memory list server: appending the caller's rows and flagging every row.

#include "app/ep_array_server.h"

#include <gtest/gtest.h>

#include "tests/platform/db/array_server_fixture.h"

namespace app {
namespace {

using namespace db::testing;
using EPArrayServerTest = ArrayServerFixture<EPArrayServer>;

TEST_F(EPArrayServerTest, AppendArrayAppendsTheCallersRowsThemselves) {
  auto& s = make(rt::makeArray());
  rt::ArrayRef first = rowOf("a", 1), second = rowOf("b", 2);
  EXPECT_TRUE(s.AppendArray(rt::makeArray({first, second})));
  EXPECT_EQ(s.RecCount(), 2);
  EXPECT_EQ(s.RecNo(), 2);
  EXPECT_EQ(data->at(0).array(), first);
  EXPECT_EQ(data->at(1).array(), second);
  // Row 2 is current, so this write lands in the caller's own second array: the server holds the
  // rows themselves, not copies.
  s.FieldPut("Num", 9);
  EXPECT_EQ(second->at(1), rt::Value(9));

  client.answer = false;  // a refused row is not written anywhere
  EXPECT_FALSE(s.AppendArray(rt::makeArray({rowOf("c", 3)})));
  EXPECT_EQ(s.RecCount(), 2);
  EXPECT_EQ(nameIn(data, 2), "b");
}

// Zap and Recall only flag rows: the client hears nothing and the record pointer stays on row 2.
TEST_F(EPArrayServerTest, RecallAndZapSendNothingAndStay) {
  auto& s = make(rows(3), true);
  s.GoTo(2);
  client.take();
  s.Zap();
  EXPECT_TRUE(s.Deleted());
  s.Recall();
  EXPECT_FALSE(s.Deleted());
  s.RecallAll();
  // With every row now flagged, GoTop below finds no row to stop on and lands at EoF.
  s.Zap();
  EXPECT_EQ(client.take(), Kinds{});
  EXPECT_EQ(s.RecNo(), 2);
  s.GoTop();
  EXPECT_TRUE(s.EoF());
  client.take();

  // Kept to show that Pack empties the caller's array in place rather than swapping in a new one,
  // and that Pack alone sends the client one kReset.
  rt::Array* const callers = data.get();
  EXPECT_TRUE(s.Pack());
  EXPECT_EQ(client.take(), Kinds{kReset});
  EXPECT_EQ(position(), (Position{0, true, true}));
  EXPECT_EQ(s.RecCount(), 0);
  EXPECT_EQ(s.Data().get(), callers);
  EXPECT_TRUE(data->empty());
}

}  // namespace
}  // namespace app
