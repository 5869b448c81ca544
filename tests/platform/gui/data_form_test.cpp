// The form view: shows the server's current record, follows its moves, writes edits back
// (at the latest before the server moves), and shows the error box when a write fails.

#include "platform/gui/data_form.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>

#include "platform/db/servers/db_server.h"
#include "platform/gui/error_box.h"
#include "platform/gui/text_box.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/strings.h"
#include "tests/platform/gui/record_holder.h"
#include "tests/support/exit_hook.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"

namespace {

class DataFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (root.path() / "towns.dbf").string();
    db::DbServer::DBCreate(file, {{"TOWN", 'C', 20, 0}, {"LEVY", 'N', 8, 2}});
    db::DbServer table(file, false);
    for (const char* town : {"Springfield", "Shelbyville"}) {
      table.Append();
      table.FieldPut("TOWN", town);
    }
    gui::installErrorBox();
    rt::SetErrorLog(false);
    rt::setExitHook([](int) { FAIL() << "the program must not end"; });
    savedBound = db::SetLockWaitBound(std::chrono::milliseconds(200));
  }
  void TearDown() override {
    db::SetLockWaitBound(savedBound);
    rt::setExitHook({});
    rt::SetErrorLog(true);
  }

  // Types into a field's edit without leaving it.
  static void type(gui::DataForm& form, int field, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(form.FieldEdit(field));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  test::TempRoot root;
  std::string file;
  std::chrono::milliseconds savedBound{};
};

TEST_F(DataFormTest, ShowsFollowsAndWritesBackTheCurrentRecord) {
  auto table = std::make_shared<db::DbServer>(file, false);
  gui::DataForm form;
  form.Use(table);
  EXPECT_EQ(form.FieldText(1), "Springfield");
  table->Skip(1);
  EXPECT_EQ(form.FieldText(1), "Shelbyville");

  form.widget()->show();
  type(form, 2, "42.5");
  QTest::keyClick(form.FieldEdit(2), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(table->FieldGet("LEVY").number(), 42.5);
  EXPECT_EQ(form.FieldText(2), "42.50");  // what the record holds

  table->GoBottom();
  table->Skip(1);  // at the end: nothing to show or edit
  EXPECT_EQ(form.FieldText(1), "");
  EXPECT_FALSE(form.FieldEdit(1)->isEnabled());
  form.Use(nullptr);
}

TEST_F(DataFormTest, ATypedValueIsStoredBeforeTheServerMoves) {
  auto table = std::make_shared<db::DbServer>(file, false);
  gui::DataForm form;
  form.Use(table);
  form.widget()->show();
  type(form, 1, "Capital City");  // the edit keeps the focus
  table->Skip(1);
  EXPECT_EQ(form.FieldText(1), "Shelbyville");
  table->GoTop();
  EXPECT_EQ(rt::RTrim(table->FieldGet("TOWN").string()), "Capital City");
  form.Use(nullptr);
}

TEST_F(DataFormTest, AReadOnlyTableTakesNoTyping) {
  auto table = std::make_shared<db::DbServer>(file, false, true);
  gui::DataForm form;
  form.Use(table);
  form.widget()->show();
  type(form, 1, "Capital City");
  EXPECT_TRUE(qobject_cast<QLineEdit*>(form.FieldEdit(1))->isReadOnly());
  EXPECT_EQ(form.FieldText(1), "Springfield");
  test::BoxRecorder boxes;
  EXPECT_TRUE(form.StorePending());
  EXPECT_TRUE(boxes.boxes().empty());
  form.Use(nullptr);
}

// Another program holds the record: the box offers retry and default; abort keeps the edit.
TEST_F(DataFormTest, ALockedRecordShowsTheBoxAndLosesNothing) {
  auto table = std::make_shared<db::DbServer>(file, true);
  test::RecordHolder other(file, 1);
  ASSERT_TRUE(other.Holding());
  gui::DataForm form;
  form.Use(table);
  form.widget()->show();

  std::vector<int> replies = {gui::BoxReplyAbort, gui::BoxReplyAbort};
  test::BoxRecorder boxes([&](const gui::BoxRequest&) -> int {
    if (replies.empty()) {
      ADD_FAILURE() << "one box too many";
      return gui::BoxReplyAbort;
    }
    int reply = replies.front();
    replies.erase(replies.begin());
    if (reply == gui::BoxReplyRetry) other.Release();
    return reply;
  });
  type(form, 1, "Capital City");
  EXPECT_FALSE(form.StorePending());  // aborted: the move is refused, the text stays
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
  EXPECT_EQ(boxes.boxes()[0].type & 15, gui::BoxAbortRetryIgnore);
  EXPECT_FALSE(table->Skip(1));  // asks again
  EXPECT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(table->RecNo(), 1);
  EXPECT_EQ(form.FieldText(1), "Capital City");

  replies = {gui::BoxReplyIgnore};  // default: not stored, the record shows again
  EXPECT_TRUE(form.StorePending());
  EXPECT_EQ(form.FieldText(1), "Springfield");

  replies = {gui::BoxReplyRetry};  // the other program lets go before the retry
  type(form, 1, "Capital City");
  EXPECT_TRUE(form.StorePending());
  db::DbServer reader(file, true);
  EXPECT_EQ(rt::RTrim(reader.FieldGet("TOWN").string()), "Capital City");
  EXPECT_TRUE(replies.empty());
  form.Use(nullptr);
}

// A memo is edited over several lines and is in the memo file, with the format's line ends,
// once the form has moved on.
TEST_F(DataFormTest, AMemoFieldIsAMultiLineEdit) {
  const std::string memoFile = (root.path() / "notes.dbf").string();
  db::DbServer::DBCreate(memoFile, {{"PARCEL", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
  auto table = std::make_shared<db::DbServer>(memoFile, true);
  for (const char* parcel : {"1.-1-1", "1.-1-2"}) {
    table->Append();
    table->FieldPut("PARCEL", parcel);
  }
  table->GoTop();
  gui::DataForm form;
  form.Use(table);
  form.widget()->show();
  auto* memo = qobject_cast<QPlainTextEdit*>(form.FieldEdit(2));
  ASSERT_NE(memo, nullptr);
  EXPECT_GE(memo->height(), 4 * memo->fontMetrics().lineSpacing());
  memo->setFocus();
  QTest::keyClicks(memo, "Fence");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "moved 3 ft");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Return);
  memo->insertPlainText(QString::fromUtf8("caf\u00e9 paid"));  // as an input method gives it
  table->Skip(1);
  EXPECT_EQ(form.FieldText(2), "");

  db::DbServer reader(memoFile, true, true);
  EXPECT_EQ(reader.FieldGet("NOTES").string(), "Fence\r\nmoved 3 ft\r\n\r\ncaf\xe9 paid");
  reader.Skip(1);
  EXPECT_EQ(reader.FieldGet("NOTES").string(), "");
  table->GoTop();
  EXPECT_EQ(form.FieldText(2), "Fence\nmoved 3 ft\n\ncaf\xe9 paid");
  form.Use(nullptr);
}

}  // namespace
