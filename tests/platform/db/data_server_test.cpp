// The server base: fields by number, name and symbol, descriptors, notifications to clients.
#include <gtest/gtest.h>

#include "platform/db/servers/db_server.h"
#include "platform/rt/switches.h"
#include "tests/support/temp_root.h"

namespace {

// Logs every notification kind in the order it arrives. Only NOTIFYINTENTTOMOVE gets `answer`
// back; every other kind gets a nil Value. Setting `answer` to false is how a test makes the
// client refuse a move.
struct Recorder : db::DataClient {
  std::vector<int> kinds;
  rt::Value answer;  // given to NOTIFYINTENTTOMOVE
  rt::Value Notify(db::DataServer&, int kind, const rt::Value&) override {
    kinds.push_back(kind);
    return kind == db::NOTIFYINTENTTOMOVE ? answer : rt::Value();
  }
};

class Server : public testing::Test {
 protected:
  void SetUp() override {
    table_ = (root_.drive('c') / "t.dbf").string();
    db::DbServer::DBCreate(table_, {{"NAME", 'C', 8, 0}, {"N", 'N', 5, 0}});
    server_ = std::make_unique<db::DbServer>(table_, false, false);
    // Three appended records hold N = 0, 1 and 2, so they are numbered 1 to 3 and LastRec is 3.
    for (int i = 0; i < 3; ++i) {
      server_->Append();
      server_->FieldPut("N", rt::Value(i));
    }
    server_->Commit();
  }
  test::TempRoot root_;
  std::string table_;
  std::unique_ptr<db::DbServer> server_;
};

TEST_F(Server, FieldsByNumberNameAndSymbol) {
  db::DbServer& s = *server_;
  EXPECT_EQ(s.FCount(), 2);
  // A number within 1..FCount gives itself back. A number past the end gives 0, as 3 does here
  // with FCount 2.
  EXPECT_EQ(s.FieldPos(rt::Value(2)), 2);
  EXPECT_EQ(s.FieldPos(rt::Value(3)), 0);
  // Names and symbols are matched without regard to case: "name" finds NAME at position 1, and the
  // symbol "n" finds N at 2.
  EXPECT_EQ(s.FieldPos(rt::Value("name")), 1);
  EXPECT_EQ(s.FieldPos(rt::Value(rt::Symbol("n"))), 2);
  EXPECT_EQ(s.FieldName(rt::Value(1)), "NAME");
  EXPECT_EQ(s.FieldSym(rt::Value(2)).key(), "N");
  // A field number out of range gives an empty name rather than failing.
  EXPECT_EQ(s.FieldName(rt::Value(9)), "");
  EXPECT_EQ(s.DataField(2)->FieldSpec()->ValType(), 'N');
  EXPECT_EQ(s.DataField(2)->FieldSpec()->Length(), 5);
  EXPECT_EQ(s.HyperLabel().NameSym().key(), "T");
  EXPECT_TRUE(s.Status().empty());

  auto spec = std::make_shared<db::FieldSpec>(db::HyperLabel("NAME", "Name"), "C", 8);
  // Positions start at 1, so position 0 is refused.
  EXPECT_FALSE(s.SetDataField(0, std::make_shared<db::DataField>("NAME", spec)));
  // Replacing field 1 keeps its position under the same name and takes the caption of the new
  // spec's HyperLabel.
  EXPECT_TRUE(s.SetDataField(1, std::make_shared<db::DataField>("NAME", spec)));
  EXPECT_EQ(s.DataField(1)->FieldSpec()->HyperLabel().Caption(), "Name");
  EXPECT_EQ(s.FieldPos(rt::Value("NAME")), 1);
}

TEST_F(Server, ClientsHearEveryChangeAndMayRefuseMoves) {
  Recorder client;
  server_->RegisterClient(&client);
  server_->GoTop();
  server_->Skip(1);
  server_->FieldPut("N", rt::Value(7));
  server_->Delete();
  server_->Append();
  server_->Commit();
  using namespace db;
  // Nine kinds in all. GoTop, Skip and Append are each asked first with NOTIFYINTENTTOMOVE. Then
  // come GOTOP, RECORDCHANGE, FIELDCHANGE, DELETE, APPEND, and a final RECORDCHANGE.
  EXPECT_EQ(client.kinds, (std::vector<int>{NOTIFYINTENTTOMOVE, NOTIFYGOTOP, NOTIFYINTENTTOMOVE,
                                            NOTIFYRECORDCHANGE, NOTIFYFIELDCHANGE, NOTIFYDELETE,
                                            NOTIFYINTENTTOMOVE, NOTIFYAPPEND, NOTIFYRECORDCHANGE}));

  client.kinds.clear();
  // GoTo(2) adds INTENTTOMOVE and RECORDCHANGE. With the client then answering false, GoTop is
  // asked once, returns false and leaves the pointer on record 2.
  server_->GoTo(2);
  client.answer = rt::Value(false);
  EXPECT_FALSE(server_->GoTop());
  EXPECT_EQ(server_->RecNo(), 2);

  server_->SuspendNotification();
  EXPECT_TRUE(server_->GoTop());  // nobody is asked while notifications are suspended
  server_->ResetNotification();
  EXPECT_EQ(client.kinds,
            (std::vector<int>{NOTIFYINTENTTOMOVE, NOTIFYRECORDCHANGE, NOTIFYINTENTTOMOVE}));

  // Once unregistered, the client hears nothing from Close, so it still holds the three kinds from
  // before.
  client.answer = rt::Value();
  server_->UnRegisterClient(&client);
  server_->Close();
  EXPECT_EQ(client.kinds.size(), 3u);
  EXPECT_FALSE(server_->Used());
}

TEST_F(Server, RecordPointerAtTheEnds) {
  db::DbServer& s = *server_;
  // One skip past the bottom stands on record LastRec + 1 = 4, the blank record. There N reads 0,
  // and a FieldPut returns nil.
  s.GoBottom();
  EXPECT_EQ(s.RecNo(), 3);
  s.Skip(1);
  EXPECT_TRUE(s.EoF());
  EXPECT_EQ(s.RecNo(), 4);
  EXPECT_EQ(s.FieldGet("N").number(), 0);  // the blank record
  EXPECT_TRUE(s.FieldPut("N", rt::Value(5)).isNil());
  s.Skip(-1);
  EXPECT_EQ(s.RecNo(), 3);
  s.GoTop();
  // A backward skip from the top sets BoF but stays on record 1.
  s.Skip(-1);
  EXPECT_TRUE(s.BoF());
  EXPECT_EQ(s.RecNo(), 1);
  s.GoTo(99);
  EXPECT_TRUE(s.EoF());
  EXPECT_EQ(s.LastRec(), 3);
  // GoTo out of range stands at the end with both flags set, as the other programs report it.
  for (const int32_t target : {0, -1, 4, 99, 2}) {
    SCOPED_TRACE(target);
    s.GoTop();
    s.Skip(-1);  // BoF set before
    s.GoTo(target);
    const bool out = target != 2;
    EXPECT_EQ(s.BoF(), out);
    EXPECT_EQ(s.EoF(), out);
    EXPECT_EQ(s.RecNo(), out ? 4 : 2);
  }
}

// On an empty table a backward skip stands on the blank record with BoF set and EoF clear, in
// record order and in an index's order alike, as the other programs report it; the next
// forward skip is at the end again.
TEST(EmptyTable, ABackwardSkipFromTheTopClearsEoF) {
  test::TempRoot root;
  const std::string table = (root.drive('c') / "e.dbf").string();
  db::DbServer::DBCreate(table, std::vector<db::FieldInfo>{{"NAME", 'C', 8, 0}});
  db::DbServer s(table, false, false);
  for (const bool ordered : {false, true}) {
    SCOPED_TRACE(ordered ? "in the index's order" : "in record order");
    // The index is created only on the second pass, so the first pass runs in record order and the
    // second in the index's order.
    if (ordered) {
      ASSERT_TRUE(s.CreateOrder((root.drive('c') / "e.ntx").string(), "NAME"));
    }
    for (const int32_t back : {-1, -3}) {
      s.GoTop();
      EXPECT_TRUE(s.EoF());
      EXPECT_TRUE(s.BoF());
      // Both -1 and -3 end on record 1, the blank record of an empty table. Its NAME reads as
      // eight spaces.
      s.Skip(back);
      EXPECT_FALSE(s.EoF()) << back;
      EXPECT_TRUE(s.BoF()) << back;
      EXPECT_EQ(s.RecNo(), 1);
      EXPECT_EQ(s.FieldGet("NAME").string(), std::string(8, ' '));
      s.Skip(1);
      EXPECT_TRUE(s.EoF());
    }
  }
}

}  // namespace
