// A data window browsing a table as a user meets it: keys and drops on a focused field, a
// pending edit before a move, the help commands, and a shared table whose records another
// program may hold.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <chrono>

#include "platform/gui/data_browser.h"
#include "platform/gui/data_form.h"
#include "platform/gui/data_window.h"
#include "platform/gui/error_box.h"
#include "platform/gui/text_box.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"
#include "tests/platform/gui/record_holder.h"
#include "tests/support/exit_hook.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"

namespace {

enum : int { kGoTop = 1, kGoBottom, kSkipNext, kDelete, kHelpIndex, kCopy, kAppend };

class Browser : public gui::DataWindow {
 public:
  Browser() : gui::DataWindow(nullptr) { EnableDragDropClient(true); }
  void Drop(const std::vector<std::string>& files) override { dropped = files; }
  std::vector<std::string> dropped;
};

class DataWindowBrowse : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (root.path() / "towns.dbf").string();
    db::DbServer::DBCreate(file, {{"TOWN", 'C', 20, 0}, {"LEVY", 'N', 8, 2}});
    db::DbServer table(file, false);
    for (const char* town : {"Springfield", "Shelbyville", "Ogdenville"}) {
      table.Append();
      table.FieldPut("TOWN", town);
    }
    menu = std::make_unique<gui::Menu>(std::vector<gui::MenuEntry>{
        {10,
         "Edit",
         "&Edit",
         "",
         "",
         {{kGoTop, "GoTop", "G&o To Top\tCtrl+Home", "", "", {}},
          {kGoBottom, "GoBottom", "Go To &Bottom\tCtrl+End", "", "", {}},
          {kSkipNext, "SkipNext", "&Next", "", "", {}},
          {kAppend, "Append", "&Insert Record", "", "", {}},
          {kDelete, "Delete", "&Delete Record", "", "", {}},
          {kHelpIndex, "HelpIndex", "&Index\tF1", "", "", {}},
          {kCopy, "Copy", "&Copy\tCtrl+C", "", "", {}}}}});
    auto bar = std::make_unique<gui::ToolBar>();
    bar->AppendItem(128, kSkipNext, "Next Record");
    menu->ToolBar(std::move(bar));
    menu->Accelerator(std::make_unique<gui::Accelerator>(std::vector<gui::Accelerator::Key>{
        {"Ctrl+Home", kGoTop}, {"Ctrl+End", kGoBottom}, {"F1", kHelpIndex}, {"Ctrl+C", kCopy}}));
    window.Menu(menu.get());
    gui::installErrorBox();
    rt::SetErrorLog(false);
    rt::setExitHook([](int) { FAIL() << "the program must not end"; });
    savedBound = db::SetLockWaitBound(std::chrono::milliseconds(200));
  }
  void TearDown() override {
    window.Use(nullptr);
    db::SetLockWaitBound(savedBound);
    rt::setExitHook({});
    rt::SetErrorLog(true);
  }

  // Shows the window on a table with the focus in the first field.
  QLineEdit* open(std::shared_ptr<db::DbServer> table) {
    window.Use(std::move(table));
    window.Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
    auto* edit = qobject_cast<QLineEdit*>(window.Form().FieldEdit(1));
    edit->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    return edit;
  }
  std::string town() const { return rt::RTrim(window.Server()->FieldGet(1).string()); }

  // A record as another program reads it from the file.
  struct OnFile {
    std::string town;
    bool deleted;
  };
  OnFile onFile(int32_t record) const {
    db::DbServer reader(file, true, true);
    reader.GoTo(record);
    return {rt::RTrim(reader.FieldGet(1).string()), reader.Deleted()};
  }
  // Types a town over the first field's text and leaves the field with Tab.
  void retype(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
  }

  test::TempRoot root;
  std::string file;
  std::unique_ptr<gui::Menu> menu;
  Browser window;
  std::chrono::milliseconds savedBound{};
};

TEST_F(DataWindowBrowse, TheWindowsKeysWinOverAFocusedField) {
  QLineEdit* edit = open(std::make_shared<db::DbServer>(file, false));
  QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(town(), "Ogdenville");
  QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(town(), "Springfield");
  // The clipboard keys act in the field, as the commands would.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Springfield");
}

TEST_F(DataWindowBrowse, ATypedValueIsStoredBeforeAToolBarMove) {
  QLineEdit* edit = open(std::make_shared<db::DbServer>(file, false));
  edit->selectAll();
  QTest::keyClicks(edit, "Capital City");
  menu->ToolBar()->toolBar()->actions().front()->trigger();  // the field keeps the focus
  EXPECT_EQ(town(), "Shelbyville");
  EXPECT_EQ(window.Form().FieldText(1), "Shelbyville");
  window.Dispatch("GoTop");
  EXPECT_EQ(town(), "Capital City");
}

TEST_F(DataWindowBrowse, FilesDroppedOnAFieldReachTheWindow) {
  QLineEdit* edit = open(std::make_shared<db::DbServer>(file, false));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/data/other.dbf")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &drop);
  EXPECT_EQ(window.dropped, (std::vector<std::string>{"Z:\\data\\other.dbf"}));
  EXPECT_EQ(edit->text(), "Springfield");
  EXPECT_FALSE(edit->isModified());
}

TEST_F(DataWindowBrowse, HelpCommandsSayThatNoHelpFileIsInstalled) {
  QLineEdit* edit = open(std::make_shared<db::DbServer>(file, false));
  test::BoxRecorder boxes;
  QTest::keyClick(edit, Qt::Key_F1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Help");
  EXPECT_EQ(boxes.boxes()[0].text, "No help file is installed.");
  for (const char* name : {"HelpContext", "HelpUsingHelp"}) EXPECT_TRUE(window.Dispatch(name));
  EXPECT_EQ(boxes.boxes().size(), 3u);
}

// What the user types and deletes in a shared table is in the file once the field is left or
// the command has run, and no lock stays behind for the office's other programs.
TEST_F(DataWindowBrowse, EditsAndDeletesReachTheFileWithoutABox) {
  QLineEdit* edit = open(std::make_shared<db::DbServer>(file, true));
  test::BoxRecorder boxes;
  retype(edit, "Capital City");
  EXPECT_FALSE(edit->hasFocus());
  EXPECT_EQ(onFile(1).town, "Capital City");
  EXPECT_TRUE(test::RecordHolder(file, 1).Holding());

  window.Dispatch("SkipNext");
  window.Dispatch("Delete");
  EXPECT_TRUE(onFile(2).deleted);
  EXPECT_TRUE(test::RecordHolder(file, 2).Holding());
  EXPECT_FALSE(onFile(1).deleted);

  window.Dispatch("Append");
  ASSERT_EQ(window.Server()->RecNo(), 4);
  EXPECT_TRUE(test::RecordHolder(file, 4).Holding());
  retype(edit, "North Haverbrook");
  EXPECT_EQ(onFile(4).town, "North Haverbrook");
  EXPECT_TRUE(test::RecordHolder(file, 4).Holding());
  EXPECT_TRUE(boxes.boxes().empty());
}

// With deleted records hidden, as the program runs, Delete Record moves on as the table view
// does: to the next record, from the last to the one before, and from the only one to none.
TEST_F(DataWindowBrowse, DeleteRecordMovesOnInBothViews) {
  const bool hideWas = rt::SetDeleted(true);
  open(std::make_shared<db::DbServer>(file, true));
  window.Dispatch("SkipNext");
  const struct {
    const char* shown;  // in the form after the delete
    int rows;           // in the table view
  } steps[] = {{"Ogdenville", 2}, {"Springfield", 1}, {"", 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.shown);
    window.CommandAction(kDelete)->trigger();
    EXPECT_EQ(window.Form().FieldText(1), step.shown);
    QApplication::processEvents();
    EXPECT_EQ(window.gui::DataWindow::Browser().RowCount(), step.rows);
    EXPECT_EQ(window.gui::DataWindow::Browser().CurrentRow(), step.rows - 1);
    EXPECT_FALSE(window.Server()->Deleted());
  }
  EXPECT_TRUE(window.Server()->EoF());
  EXPECT_FALSE(window.Form().FieldEdit(1)->isEnabled());
  rt::SetDeleted(hideWas);
}

// Another program holds the record: the box offers retry, ignore and abort. Ignore drops the
// value or the delete, abort ends the command, retry once the other lets go stores; nothing
// else is lost and the program goes on.
TEST_F(DataWindowBrowse, ARecordAnotherProgramHoldsShowsTheBox) {
  QLineEdit* edit = open(std::make_shared<db::DbServer>(file, true));
  test::RecordHolder holder(file, 1);
  ASSERT_TRUE(holder.Holding());
  std::vector<int> replies;
  test::BoxRecorder boxes([&](const gui::BoxRequest&) -> int {
    if (replies.empty()) {
      ADD_FAILURE() << "one box too many";
      return gui::BoxReplyAbort;
    }
    const int reply = replies.front();
    replies.erase(replies.begin());
    if (reply == gui::BoxReplyRetry) holder.Release();
    return reply;
  });

  replies = {gui::BoxReplyIgnore};
  retype(edit, "Capital City");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
  EXPECT_EQ(boxes.boxes()[0].type & 15, gui::BoxAbortRetryIgnore);
  EXPECT_NE(boxes.boxes()[0].text.find("locked"), std::string::npos) << boxes.boxes()[0].text;
  EXPECT_EQ(window.Form().FieldText(1), "Springfield");

  for (int reply : {gui::BoxReplyIgnore, gui::BoxReplyAbort}) {
    replies = {reply};
    EXPECT_TRUE(window.Dispatch("Delete"));
    EXPECT_FALSE(window.Server()->Deleted());
  }
  EXPECT_EQ(boxes.boxes().size(), 3u);
  EXPECT_EQ(onFile(1).town, "Springfield");
  EXPECT_FALSE(onFile(1).deleted);

  replies = {gui::BoxReplyRetry};
  retype(edit, "Capital City");
  EXPECT_EQ(boxes.boxes().size(), 4u);
  EXPECT_EQ(onFile(1).town, "Capital City");
  window.Dispatch("SkipNext");
  EXPECT_EQ(town(), "Shelbyville");
  EXPECT_EQ(onFile(2).town, "Shelbyville");
  EXPECT_TRUE(replies.empty());
}

}  // namespace
