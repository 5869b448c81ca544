// The in-memory table server: record buffer and shared rows, moves over hidden rows, the move
// guard, notifications, filter, Seek, Sort and the deleted-row operations.

#include "platform/db/in_memory/array_server.h"

#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/array_server_fixture.h"

namespace db {
namespace {

using namespace db::testing;

using ArrayServerTest = ArrayServerFixture<ArrayServer>;

// An empty server reports record 0 with both begin and end of file set. GoTop, GoBottom and GoTo
// send nothing at all over zero rows. Skip still sends one row-change notice, with no move request
// before it, and the position stays where it was.
TEST_F(ArrayServerTest, EmptyServerHasNoRowsAndRefusesMovesQuietly) {
  auto& s = make(rt::makeArray());
  EXPECT_EQ(position(), (Position{0, true, true}));
  EXPECT_EQ(s.RecCount(), 0);
  s.GoTop();
  s.GoBottom();
  s.GoTo(1);
  EXPECT_EQ(client.take(), Kinds{});
  s.Skip(1);
  EXPECT_EQ(client.take(), Kinds{kRow});
  EXPECT_EQ(position(), (Position{0, true, true}));
  EXPECT_EQ(s.FCount(), 3);
  // With no label given at construction, both the name and the caption of the hyper label come out
  // as "ArrayServer".
  EXPECT_EQ(s.HyperLabel().Name(), "ArrayServer");
  EXPECT_EQ(s.HyperLabel().Caption(), "ArrayServer");
}

// The server is built directly rather than through make, so it takes its hide setting from the
// program-wide switch as it stands at construction.
TEST_F(ArrayServerTest, InitStandsOnRowOneAndMovesLeaveTheCallersRows) {
  rt::ArrayRef initial = rows(3);
  std::vector<rt::ArrayRef> before;
  // These are deep copies of each row, taken before the server exists. The comparison below can
  // then detect any write into the caller's arrays.
  for (const auto& r : *initial) before.push_back(std::make_shared<rt::Array>(*r.array()));
  rt::SetDeleted(true);
  ArrayServer s(structure(), initial);
  EXPECT_TRUE(s.HideDeleted());  // from the program-wide switch
  EXPECT_EQ(s.RecNo(), 1);
  EXPECT_FALSE(s.BoF() || s.EoF() || s.Deleted());
  // A Symbol name matches whatever the case, so "NAME" finds "Name". The plain string "Num" is
  // matched as given.
  EXPECT_EQ(s.FieldGet(rt::Symbol("NAME")), rt::Value("r1"));
  EXPECT_EQ(s.FieldGet("Num"), rt::Value(1));
  s.GoTop();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*initial->at(i).array(), *before[i]);
  // The comparison is between ArrayRef pointers, so Data() returns the very array passed in, not a
  // copy of it.
  EXPECT_EQ(s.Data(), initial);
  EXPECT_EQ(s.DBStruct()->size(), 3u);
}

// Append asks to move first (kMove) and then announces kAppended. It stands on the new row 1 with
// neither flag set.
TEST_F(ArrayServerTest, AppendAddsADefaultRowThatIsTheBuffer) {
  auto& s = make(rt::makeArray());
  EXPECT_TRUE(s.Append());
  EXPECT_EQ(client.take(), (Kinds{kMove, kAppended}));
  EXPECT_EQ(position(), (Position{1, false, false}));
  // The stored row holds typed defaults. EmptyRow differs only in the Name column, which it pads
  // to the column width of 10 blanks.
  EXPECT_EQ(*data->at(0).array(), (rt::Array{"", 0, rt::Date()}));
  EXPECT_EQ(*s.EmptyRow(), (rt::Array{"          ", 0, rt::Date()}));
  EXPECT_EQ(s.FieldPut("Name", "new"), rt::Value("new"));
  EXPECT_EQ(client.take(), Kinds{kFieldChanged});
  // Unlike a row reached by an ordinary move, the appended row needs no Commit for a put to reach
  // data.
  EXPECT_EQ(nameIn(data, 1), "new");  // at once: the buffer is the row
}

// Notifications are suspended while filling. The 65535 appends therefore send nothing and are
// never refused.
TEST_F(ArrayServerTest, AppendStopsAt65535Rows) {
  auto& s = make(rt::makeArray());
  s.SuspendNotification();
  for (uint32_t i = 0; i < ArrayServer::kMaxAppendedRows; ++i) ASSERT_TRUE(s.Append());
  s.ResetNotification();
  s.GoTo(7);
  s.FieldPut("Name", "kept");
  // The failed append must change nothing. The server keeps 65535 rows, stays on row 7, and keeps
  // the pending change in the buffer only.
  EXPECT_FALSE(s.Append());
  EXPECT_EQ(s.RecCount(), 65535);
  EXPECT_EQ(s.RecNo(), 7);
  EXPECT_EQ(s.FieldGet("Name"), rt::Value("kept"));
  EXPECT_EQ(nameIn(data, 7), "");  // the buffer was not written back
}

// Row 3 of 2 is end of file. FieldPut there stores nothing, sends nothing and returns the column
// default "". Every FieldGet returns its column's typed default.
TEST_F(ArrayServerTest, FieldsAtEndOfFileAndUnknownFieldsGiveDefaults) {
  auto& s = make(rows(2));
  s.GoTo(3);
  client.take();
  EXPECT_EQ(s.FieldPut("Name", "x"), rt::Value(""));
  EXPECT_EQ(client.take(), Kinds{});
  EXPECT_EQ(s.FieldGet("Name"), rt::Value(""));
  EXPECT_EQ(s.FieldGet("Num"), rt::Value(0));
  EXPECT_EQ(s.FieldGet("When"), rt::Value(rt::Date()));
  EXPECT_EQ(s.FieldGetFormatted("Name"), rt::Value(""));
  s.GoTo(1);
  // Unknown names give nil from both FieldGet and FieldPut, whether the name is passed as text or
  // as a Symbol.
  EXPECT_TRUE(s.FieldGet("Nope").isNil());
  EXPECT_TRUE(s.FieldPut(rt::Symbol("Nope"), 1).isNil());
  // A string name must match the stored name exactly: a prefix, another case or a trailing blank
  // all give 0. A Symbol finds its column despite case and a trailing blank. A number past FCount
  // gives 0.
  EXPECT_EQ(s.FieldPos("Na"), 0);
  EXPECT_EQ(s.FieldPos("NUM"), 0);  // a name string matches exactly
  EXPECT_EQ(s.FieldPos("Num "), 0);
  EXPECT_EQ(s.FieldName("num"), "");
  EXPECT_EQ(s.FieldPos(rt::Symbol("NUM ")), 2);
  EXPECT_EQ(s.FieldPos(4), 0);
  EXPECT_EQ(s.FieldPos(rt::Symbol("when")), 3);
  EXPECT_EQ(s.FieldName(2), "Num");
  EXPECT_EQ(s.FieldLen("Name"), 10);
  EXPECT_EQ(s.FieldLen("Nope"), 0);
  // The value is padded to the column width: "r1" in a width-10 column gains eight blanks.
  EXPECT_EQ(s.FieldGetFormatted("Name"), rt::Value("r1        "));
  // A value the field cannot hold is not stored.
  EXPECT_EQ(s.FieldPut("Num", "text"), rt::Value(0));
  // The rejected put returns the column default 0, and the stored value 1 stays.
  EXPECT_EQ(s.FieldGet("Num"), rt::Value(1));
}

// After a move, puts go only to the record buffer. The row in data changes on Commit or on the
// next move. After the Commit here, the next put reaches the row at once.
TEST_F(ArrayServerTest, BufferReachesTheRowOnCommitOrTheNextMove) {
  auto& s = make(rows(3));
  s.Skip(1);
  s.FieldPut("Name", "changed");
  EXPECT_EQ(nameIn(data, 2), "r2");
  s.Commit();
  EXPECT_EQ(nameIn(data, 2), "changed");
  s.FieldPut("Name", "again");
  EXPECT_EQ(nameIn(data, 2), "again");

  // The uncommitted change on row 3 is written back by GoTop before it leaves the row.
  s.Skip(1);
  s.FieldPut("Name", "moved");
  s.GoTop();
  EXPECT_EQ(nameIn(data, 3), "moved");
}

// Each case sets up rows r1..rowCount, with Num equal to the row number. The rows in flagged are
// deleted and hidden when hide is set. The case then calls Skip(steps) from start and checks the
// record number and both flags.
struct StepCase {
  const char* what;
  int rowCount;
  bool hide;
  std::vector<int> flagged;
  int start;  // rowCount + 1: at end of file
  int steps;
  int recNo;
  bool bof;
  bool eof;
};

TEST_F(ArrayServerTest, SkipSteps) {
  const std::vector<int> allBut5_8_10 = {1, 2, 3, 4, 6, 7, 9};
  // Without hiding, overshooting backwards stops on row 1 with BoF. With hiding, overshooting sets
  // BoF and goes back to the start row, or past it to the next visible row when the start is
  // hidden. Example: from 10 with only 5, 8 and 10 visible, Skip(-2) lands on 5 without BoF.
  // Skip(-3) overshoots and ends on 10 with BoF. With every row hidden, the server ends at row
  // count + 1 with BoF, and EoF when the start was the last row or end of file.
  const StepCase cases[] = {
      {"forward past the last row", 3, false, {}, 3, 1, 4, false, true},
      {"forward past the last visible row", 3, true, {3}, 2, 1, 4, false, true},
      {"forward over flagged rows", 5, true, {2, 3}, 1, 1, 4, false, false},
      {"back from row 1", 3, false, {}, 1, -1, 1, true, false},
      {"back by 5 from row 3", 3, false, {}, 3, -5, 1, true, false},
      {"back by 5 from row 3, hiding", 3, true, {}, 3, -5, 3, true, false},
      {"back by 3 from 10, only 5 8 10 seen", 10, true, allBut5_8_10, 10, -3, 10, true, false},
      {"back by 1 from 5, only 5 8 10 seen", 10, true, allBut5_8_10, 5, -1, 5, true, false},
      {"back by 2 from 10, only 5 8 10 seen", 10, true, allBut5_8_10, 10, -2, 5, false, false},
      {"back from end of file", 4, true, {4}, 5, -1, 3, false, false},
      {"back from end of file, nothing hidden", 4, false, {}, 5, -1, 4, false, false},
      {"back off the top from end of file", 2, true, {1, 2}, 3, -1, 3, true, true},
      {"back off the top from a hidden row", 3, true, {1, 2}, 2, -1, 3, true, false},
      {"back off the top from the hidden last row", 2, true, {1, 2}, 2, -1, 3, true, true},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    // make unregisters from the previous case's server and builds a fresh one, so no rows or flags
    // carry over between cases.
    auto& s = make(rows(c.rowCount), c.hide, c.flagged);
    s.GoTo(c.start);
    s.Skip(c.steps);
    EXPECT_EQ(position(), (Position{c.recNo, c.bof, c.eof}));
    // Num equals the row number, so reading it proves the buffer was reloaded for the row landed
    // on. At end of file there is no row to compare.
    if (!s.EoF()) {
      EXPECT_EQ(s.FieldGet("Num"), rt::Value(c.recNo));
    }
    server->UnRegisterClient(&client);
  }
}

// With rows 1 and 4 hidden, GoBottom stops on 3 and GoTop on 2. Each sends a move request first,
// then its own kBottom or kTop notice.
TEST_F(ArrayServerTest, TopAndBottomPassOverHiddenRows) {
  auto& s = make(rows(4), true, {1, 4});
  s.GoBottom();
  EXPECT_EQ(position(), (Position{3, false, false}));
  EXPECT_EQ(client.take(), (Kinds{kMove, kBottom}));
  s.GoTop();
  EXPECT_EQ(position(), (Position{2, false, false}));
  EXPECT_EQ(client.take(), (Kinds{kMove, kTop}));

  // With every row hidden, GoTop runs to end of file (row 4) without BoF. GoBottom gives the same
  // row with both flags set.
  make(rows(3), true, {1, 2, 3});
  server->GoTop();
  EXPECT_EQ(position(), (Position{4, false, true}));
  server->GoBottom();
  EXPECT_EQ(position(), (Position{4, true, true}));
}

TEST_F(ArrayServerTest, GoToClampsAndMayLandOnHiddenRows) {
  auto& s = make(rows(3), true, {2});
  // GoTo(0) clamps to row 1 and sets BoF. GoTo(8) clamps to row count + 1 = 4 and sets EoF.
  s.GoTo(4);
  s.GoTo(0);
  EXPECT_EQ(position(), (Position{1, true, false}));
  EXPECT_EQ(s.FieldGet("Name"), rt::Value("r1"));
  s.GoTo(3 + 5);
  EXPECT_EQ(position(), (Position{4, true, true}));  // begin of file unchanged
  // GoTo does not consult visibility, so it lands on the hidden row 2.
  s.GoTo(2);
  EXPECT_EQ(position(), (Position{2, false, false}));
  EXPECT_TRUE(s.Deleted());
  // RecNo with an argument moves like GoTo. This is the fifth of the kMove/kRow pairs counted
  // below, each sent even when the target was clamped.
  EXPECT_EQ(s.RecNo(-1), 4);  // past the last row as an unsigned number
  EXPECT_EQ(client.take(),
            (Kinds{kMove, kRow, kMove, kRow, kMove, kRow, kMove, kRow, kMove, kRow}));
}

// The client's answer to kMove decides whether a move may go ahead.
TEST_F(ArrayServerTest, RefusedMoves) {
  auto& s = make(rows(3));
  s.GoTo(2);
  s.FieldPut("Name", "pending");
  client.take();
  client.answer = false;
  // A refused GoTop or GoTo sends only the move request. A refused Skip still sends kRow, yet
  // stays on row 2.
  s.GoTop();
  s.GoTo(3);
  EXPECT_EQ(client.take(), (Kinds{kMove, kMove}));
  EXPECT_EQ(s.RecNo(), 2);
  s.Skip(1);
  EXPECT_EQ(client.take(), (Kinds{kMove, kRow}));
  EXPECT_EQ(s.RecNo(), 2);
  // After the refusals, the buffer holds the stored r2 again and the pending change is gone.
  EXPECT_EQ(s.FieldGet("Name"), rt::Value("r2"));  // the change was dropped
  // Append asks to move first, so the same refusal stops it and the count stays at 3.
  EXPECT_FALSE(s.Append());
  EXPECT_EQ(s.RecCount(), 3);

  client.answer = rt::Value(7);  // no logic answer grants
  s.GoTop();
  // GoTop succeeds with the answer 7.
  EXPECT_EQ(s.RecNo(), 1);
}

// On a row, Skip(0) sends kMove and then two kRow notices. It writes the buffer back and reloads a
// fresh copy, as the next put shows.
TEST_F(ArrayServerTest, SkipZeroRefreshesTheRow) {
  auto& s = make(rows(2));
  s.FieldPut("Name", "kept");
  client.take();
  s.Skip(0);
  EXPECT_EQ(client.take(), (Kinds{kMove, kRow, kRow}));
  EXPECT_EQ(s.FieldGet("Name"), rt::Value("kept"));
  s.FieldPut("Name", "copy");
  EXPECT_EQ(nameIn(data, 1), "kept");  // the buffer is a fresh copy again

  // At end of file Skip(0) sends one kRow and stays on row 3 with EoF.
  s.GoTo(3);
  client.take();
  s.Skip(0);
  EXPECT_EQ(client.take(), (Kinds{kMove, kRow}));
  EXPECT_EQ(position(), (Position{3, false, true}));
}

// While suspended, nothing is sent and the client's false answer is never asked, so the move to
// row 3 goes ahead.
TEST_F(ArrayServerTest, SuspendedNotificationsReachNobodyAndGrantMoves) {
  auto& s = make(rows(3));
  client.answer = false;
  s.SuspendNotification();
  s.GoTo(3);
  EXPECT_EQ(s.RecNo(), 3);
  s.ResetNotification();
  EXPECT_EQ(client.take(), Kinds{});

  client.answer = true;
  // Resets below zero are counted. The counter reaches -2, and the GoTop calls at 350 and 352 are
  // silent. The suspend at 351 takes the counter to -1 and the one at 354 takes it to 0, so only
  // the last GoTop is heard.
  s.ResetNotification();
  s.ResetNotification();
  s.GoTop();
  s.SuspendNotification();
  s.GoTop();
  EXPECT_EQ(client.take(), Kinds{});
  s.SuspendNotification();
  s.GoTop();
  EXPECT_EQ(client.take(), (Kinds{kMove, kTop}));
}

// The counter is signed 16-bit. It takes 32767 suspends and the next one throws. Then 32767 +
// 32768 resets bring it down to -32768, and one more throws.
TEST_F(ArrayServerTest, SuspendCounterIsSixteenBits) {
  auto& s = make(rows(1));
  for (int i = 0; i < 32767; ++i) s.SuspendNotification();
  EXPECT_THROW(s.SuspendNotification(), rt::RuntimeError);
  for (int i = 0; i < 32767 + 32768; ++i) s.ResetNotification();
  EXPECT_THROW(s.ResetNotification(), rt::RuntimeError);
}

// Close writes the pending buffer back, which sends kRow, and then announces kClosing. The rows
// and the position stay.
TEST_F(ArrayServerTest, CloseWritesBackAndKeepsTheRows) {
  auto& s = make(rows(2));
  s.FieldPut("Name", "closed");
  client.take();
  EXPECT_TRUE(s.Close());
  EXPECT_EQ(client.take(), (Kinds{kRow, kClosing}));
  EXPECT_EQ(nameIn(data, 1), "closed");
  EXPECT_EQ(s.RecCount(), 2);
  EXPECT_EQ(s.RecNo(), 1);
}

// Filter

rt::Value numAbove(int limit) {
  // The block receives the server and the data array. It reads the current row through RecNo and
  // tests the Num column at index 1.
  return rt::makeBlock([limit](std::span<const rt::Value> args) -> rt::Value {
    const auto& server = *args[0].objectAs<ArrayServer>();
    const auto& row = *args[1].array()->at(server.RecNo() - 1).array();
    return row[1].integer() > limit;
  });
}

// With no rows, SetFilter refuses, a text Filter returns "", and nothing is sent.
TEST_F(ArrayServerTest, FilterOnAnEmptyServerIsNotInstalled) {
  auto& s = make(rt::makeArray());
  EXPECT_FALSE(s.SetFilter(numAbove(1).block(), "x"));
  EXPECT_EQ(s.Filter("NUM > 1"), "");
  EXPECT_EQ(client.take(), Kinds{});
}

TEST_F(ArrayServerTest, FilterPassesOverRejectedRows) {
  auto& s = make(rows(3));
  // Installing a filter goes to the top, which sends kMove and kTop. It passes over row 1, whose
  // Num of 1 is not above 1.
  EXPECT_TRUE(s.SetFilter(numAbove(1).block(), "above one"));
  EXPECT_EQ(client.take(), (Kinds{kMove, kTop}));
  EXPECT_EQ(position(), (Position{2, false, false}));
  EXPECT_EQ(s.FieldGet("Name"), rt::Value("r2"));
  EXPECT_EQ(s.Filter(), "above one");
  // Row 1 fails the filter, so Skip(-1) from row 2 runs off the top, comes back to row 2 and sets
  // BoF.
  s.Skip(-1);
  EXPECT_EQ(position(), (Position{2, true, false}));

  // No row has Num above 3, so the server stands at end of file. A filter installed without text
  // reports "".
  EXPECT_TRUE(s.SetFilter(numAbove(3).block()));
  EXPECT_EQ(position(), (Position{4, false, true}));
  EXPECT_EQ(s.Filter(), "");

  // Filter with a block returns "" here. Filter with text returns that text and moves to row 3,
  // the first row with Num >= 3.
  EXPECT_EQ(s.Filter(numAbove(0)), "");
  EXPECT_EQ(s.Filter("Num >= 3"), "Num >= 3");
  EXPECT_EQ(position(), (Position{3, false, false}));
  EXPECT_EQ(s.Filter(rt::Value(5)), "Num >= 3");  // neither text nor block: nothing

  // ClearFilter empties the text and goes back to row 1.
  EXPECT_TRUE(s.ClearFilter());
  EXPECT_EQ(s.Filter(), "");
  EXPECT_EQ(s.RecNo(), 1);
}

TEST_F(ArrayServerTest, ClearFilterPassesOverAFlaggedFirstRow) {
  auto& s = make(rows(3), true, {1});
  // With row 1 flagged and hidden, clearing the filter goes to the top and lands on row 2.
  s.Filter("NUM < 3");
  EXPECT_TRUE(s.ClearFilter());
  EXPECT_EQ(position(), (Position{2, false, false}));
}

TEST_F(ArrayServerTest, AssigningHideDeletedGoesToTheTop) {
  auto& s = make(rows(3), true, {2});
  s.GoTo(2);
  client.take();
  // Assigning a logical returns the new setting and goes to the top, sending kMove, kTop and
  // kReset. A non-logical value such as 1 changes nothing, sends nothing and returns the current
  // false.
  EXPECT_FALSE(s.HideDeleted(false));
  EXPECT_EQ(s.RecNo(), 1);
  EXPECT_EQ(client.take(), (Kinds{kMove, kTop, kReset}));
  EXPECT_FALSE(s.HideDeleted(rt::Value(1)));
  EXPECT_EQ(client.take(), Kinds{});
}

// Seek and Sort

struct SeekCase {
  // Each Seek case gives a key compared with the start of Name over the rows xyz, abc and ab, plus
  // the expected record and whether the key was found.
  const char* what;
  rt::Value key;
  bool hide;
  std::vector<int> flagged;
  int recNo;
  bool found;
};

TEST_F(ArrayServerTest, Seek) {
  // "ab" is found on row 2 ("abc"), the first row that begins with it, not on the exact row 3. An
  // empty key matches row 1. A miss ends at end of file, on row 4.
  const SeekCase cases[] = {
      {"begins with the key", "ab", false, {}, 2, true},
      {"empty key", "", false, {}, 1, true},
      {"no match", "q", false, {}, 4, false},
      {"flagged match while shown", "ab", false, {2}, 2, true},
      {"hidden match gives way to the next visible row", "ab", true, {2}, 3, true},
      {"hidden last match runs to end of file", "ab", true, {2, 3}, 4, false},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto& s = make(rt::makeArray({rowOf("xyz"), rowOf("abc"), rowOf("ab")}), c.hide, c.flagged);
    client.take();
    EXPECT_EQ(s.Seek(c.key), c.found);
    // Found and EoF are opposite in every case, and each Seek sends exactly one move request and
    // one kRow.
    EXPECT_EQ(s.RecNo(), c.recNo);
    EXPECT_EQ(s.EoF(), !c.found);
    EXPECT_EQ(client.take(), (Kinds{kMove, kRow}));
    server->UnRegisterClient(&client);
  }
}

// A block key is called with each row's array from row 1 onward. The seek stops at the first true
// answer, so rows after r3 are never tested.
TEST_F(ArrayServerTest, SeekWithABlockTestsEachRowInTurn) {
  auto& s = make(rows(4));
  std::vector<std::string> seen;
  rt::Value block = rt::makeBlock([&seen](std::span<const rt::Value> args) -> rt::Value {
    seen.push_back(args[0].array()->at(0).string());
    return args[0].array()->at(1).integer() == 3;
  });
  EXPECT_TRUE(s.Seek(block));
  EXPECT_EQ(s.RecNo(), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r2", "r3"}));
}

TEST_F(ArrayServerTest, SortCarriesTheDeletedFlags) {
  // Row "c" is flagged before sorting. After the sort it sits on row 3 and is still flagged, while
  // "a" on row 1 is not.
  auto& s = make(rt::makeArray({rowOf("c"), rowOf("a"), rowOf("b")}), false, {1});
  client.take();
  EXPECT_TRUE(s.Sort("Name"));
  EXPECT_EQ(client.take(), (Kinds{kMove, kTop}));
  EXPECT_EQ(nameIn(data, 1) + nameIn(data, 2) + nameIn(data, 3), "abc");
  s.GoTo(3);
  EXPECT_TRUE(s.Deleted());
  s.GoTo(1);
  EXPECT_FALSE(s.Deleted());

  client.take();
  // An unknown sort field still returns true but sends only kMove, and the order stays as it was.
  EXPECT_TRUE(s.Sort("Nope"));
  EXPECT_EQ(client.take(), Kinds{kMove});
  EXPECT_EQ(nameIn(data, 1), "a");
}

// Deleted rows

TEST_F(ArrayServerTest, DeleteKeepsTheRowCurrentUntilTheNextMove) {
  // With hiding on, Delete flags the current row and sends kDeleted, yet the server stays on it.
  auto& s = make(rows(3), true);
  s.GoTo(2);
  client.take();
  s.Delete();
  EXPECT_EQ(client.take(), Kinds{kDeleted});
  EXPECT_EQ(s.RecNo(), 2);
  EXPECT_TRUE(s.Deleted());
  // Going back to row 1 and forward again passes over the now-hidden row 2 to row 3.
  s.Skip(-1);
  s.Skip(1);
  EXPECT_EQ(s.RecNo(), 3);

  // At end of file, Delete flags nothing and sends nothing.
  s.GoTo(4);
  client.take();
  s.Delete();
  EXPECT_FALSE(s.Deleted());
  EXPECT_EQ(client.take(), Kinds{});
}

TEST_F(ArrayServerTest, PackKeepsTheOrderAndStandsOnTheLastRow) {
  // Rows 2 and 4 are flagged. The pending change to row 1 is dropped rather than written back, so
  // row 1 still reads r1.
  auto& s = make(rows(5), false, {2, 4});
  s.GoTo(1);
  s.FieldPut("Name", "lost");
  client.take();
  // Pack sends only kReset, removes the flagged rows in place in the caller's array while keeping
  // the order of the rest, and stands on the last remaining row.
  s.Pack();
  EXPECT_EQ(client.take(), Kinds{kReset});
  ASSERT_EQ(data->size(), 3u);
  EXPECT_EQ(nameIn(data, 1) + nameIn(data, 2) + nameIn(data, 3), "r1r3r5");
  EXPECT_EQ(position(), (Position{3, false, false}));
  s.FieldPut("Name", "now");
  EXPECT_EQ(nameIn(data, 3), "now");  // the buffer is the row itself
}

}  // namespace
}  // namespace db
