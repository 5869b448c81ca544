// The form view: shows the server's current record, follows its moves, writes edits back
// (at the latest before the server moves), and shows the error box when a write fails.

#include "platform/gui/data_form.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/db/db_server.h"
#include "platform/gui/error_box.h"
#include "platform/gui/text_box.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/strings.h"
#include "tests/platform/gui/auto_locking.h"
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
  }
  void TearDown() override {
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
  gui::BoxRecorder boxes;
  EXPECT_TRUE(form.StorePending());
  EXPECT_TRUE(boxes.boxes().empty());
  form.Use(nullptr);
}

// Another user holds the record: the box offers retry and default; abort keeps the edit.
TEST_F(DataFormTest, ALockedRecordShowsTheBoxAndLosesNothing) {
  auto table = std::make_shared<test::AutoLocking>(file, true);
  db::DbServer other(file, true);
  ASSERT_TRUE(other.RLock(1));
  gui::DataForm form;
  form.Use(table);
  form.widget()->show();

  std::vector<int> replies = {gui::BoxReplyAbort, gui::BoxReplyAbort};
  gui::BoxRecorder boxes([&](const gui::BoxRequest&) -> int {
    if (replies.empty()) {
      ADD_FAILURE() << "one box too many";
      return gui::BoxReplyAbort;
    }
    int reply = replies.front();
    replies.erase(replies.begin());
    if (reply == gui::BoxReplyRetry) other.Unlock();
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

  replies = {gui::BoxReplyRetry};  // the other user lets go before the retry
  type(form, 1, "Capital City");
  EXPECT_TRUE(form.StorePending());
  table->Commit();
  db::DbServer reader(file, true);
  EXPECT_EQ(rt::RTrim(reader.FieldGet("TOWN").string()), "Capital City");
  EXPECT_TRUE(replies.empty());
  form.Use(nullptr);
}

// A memo is edited over several lines and stored with the format's line ends.
TEST_F(DataFormTest, AMemoFieldIsAMultiLineEdit) {
  const std::string memoFile = (root.path() / "notes.dbf").string();
  db::DbServer::DBCreate(memoFile, {{"PARCEL", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
  struct Recording : db::DbServer {
    using db::DbServer::DbServer;
    rt::Value FieldPut(const rt::Value& field, const rt::Value& value) override {
      if (FieldPos(field) != 2) return db::DbServer::FieldPut(field, value);
      stored = value.string();
      return value;
    }
    std::string stored;
  };
  auto table = std::make_shared<Recording>(memoFile, false);
  table->Append();
  gui::DataForm form;
  form.Use(table);
  form.widget()->show();
  auto* memo = qobject_cast<QPlainTextEdit*>(form.FieldEdit(2));
  ASSERT_NE(memo, nullptr);
  EXPECT_GE(memo->height(), 4 * memo->fontMetrics().lineSpacing());
  memo->setFocus();
  QTest::keyClicks(memo, "Fence");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "moved");
  EXPECT_TRUE(form.StorePending());
  EXPECT_EQ(table->stored, "Fence\r\nmoved");
  form.Use(nullptr);
}

}  // namespace
