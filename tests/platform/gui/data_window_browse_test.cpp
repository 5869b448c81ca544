// A data window browsing a table as a user meets it: keys and drops on a focused field, a
// pending edit before a move, the help commands, and errors that end a command only.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "platform/gui/data_form.h"
#include "platform/gui/data_window.h"
#include "platform/gui/error_box.h"
#include "platform/gui/text_box.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/strings.h"
#include "tests/platform/gui/auto_locking.h"
#include "tests/support/temp_root.h"

namespace {

enum : int { kGoTop = 1, kGoBottom, kSkipNext, kDelete, kHelpIndex, kCopy };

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
    db::DbServer::DBCreate(file, std::vector<db::FieldInfo>{{"TOWN", 'C', 20, 0}});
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
  }
  void TearDown() override {
    window.Use(nullptr);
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

  test::TempRoot root;
  std::string file;
  std::unique_ptr<gui::Menu> menu;
  Browser window;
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
  EXPECT_EQ(window.dropped, (std::vector<std::string>{"/data/other.dbf"}));
  EXPECT_EQ(edit->text(), "Springfield");
  EXPECT_FALSE(edit->isModified());
}

TEST_F(DataWindowBrowse, HelpCommandsSayThatNoHelpFileIsInstalled) {
  QLineEdit* edit = open(std::make_shared<db::DbServer>(file, false));
  gui::BoxRecorder boxes;
  QTest::keyClick(edit, Qt::Key_F1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Help");
  EXPECT_EQ(boxes.boxes()[0].text, "No help file is installed.");
  for (const char* name : {"HelpContext", "HelpUsingHelp"}) EXPECT_TRUE(window.Dispatch(name));
  EXPECT_EQ(boxes.boxes().size(), 3u);
}

// Another user holds the record: abort ends the command, the window goes on.
TEST_F(DataWindowBrowse, AFailedDeleteEndsTheCommandAndNotTheProgram) {
  open(std::make_shared<test::AutoLocking>(file, true));
  db::DbServer other(file, true);
  ASSERT_TRUE(other.RLock(1));
  gui::BoxRecorder boxes(gui::BoxReplyAbort);
  EXPECT_TRUE(window.Dispatch("Delete"));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
  EXPECT_FALSE(window.Server()->Deleted());
  window.Dispatch("SkipNext");
  EXPECT_EQ(town(), "Shelbyville");
}

}  // namespace
