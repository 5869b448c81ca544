// Top-level data windows: menus dispatch commands by name, accelerators, tool bars, status
// bar clock, message boxes and the error box.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/gui/app.h"
#include "platform/gui/data_window.h"
#include "platform/gui/error_box.h"
#include "platform/gui/text_box.h"
#include "platform/rt/error_handler.h"
#include "tests/support/exit_hook.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"

namespace {

// A DataWindow with no owner whose three registered methods each append their name to calls, so a
// test can read back which commands ran and in what order; "Fail" appends first and only then
// throws, so every attempt shows up even though the method never finishes.
class Shell : public gui::DataWindow {
 public:
  Shell() : gui::DataWindow(nullptr) {
    RegisterMethod("FileOpen", [this] { calls.push_back("FileOpen"); });
    RegisterMethod("ViewTable", [this] { calls.push_back("ViewTable"); });
    RegisterMethod("Fail", [this] {
      calls.push_back("Fail");
      rt::Error error;
      // An open error that allows both retry and default, so the error box offers abort, retry and
      // ignore; ErrorInACommandGoesToTheHandlerAndRetries relies on a Retry reply running the
      // method a second time.
      error.genCode = rt::EG_OPEN;
      error.subSystem = "DBFNTX";
      error.canRetry = error.canDefault = true;
      throw rt::RuntimeError(error);
    });
  }
  std::vector<std::string> calls;
};

// Builds the menu that every Shell test shares: command ids 10 to 12 under File, with an empty
// entry between 10 and 11, and 20 under View. Item 11's name matches no registered method, and
// item 20 is named "viewtable" while the method is "ViewTable", so the name lookup has to ignore
// case.
std::unique_ptr<gui::Menu> makeMenu() {
  auto menu = std::make_unique<gui::Menu>(std::vector<gui::MenuEntry>{
      {1,
       "File",
       "&File",
       "",
       "",
       {{10, "FileOpen", "&Open...\tCtrl+O", "Open a file", "", {}},
        {},
        {11, "Unknown", "&Nothing", "", "", {}},
        {12, "Fail", "&Fail", "", "", {}}}},
      {2, "View", "&View", "", "", {{20, "viewtable", "&Table\tF2", "", "", {}}}}});
  auto bar = std::make_unique<gui::ToolBar>();
  // The tool bar sends the same command ids as the menu. Its first action is the Open File button
  // (command 10), which is what ToolBarAndAcceleratorsSendTheirCommands triggers through
  // actions().front().
  bar->AppendItem(2, 10, "Open File");
  bar->AppendSeparator();
  bar->AppendItem(131, 20, "Browse View");
  menu->ToolBar(std::move(bar));
  // Accelerator keys map to command ids, not names, so F2 reaches item 20 and from there the
  // case-insensitive method name.
  menu->Accelerator(std::make_unique<gui::Accelerator>(
      std::vector<gui::Accelerator::Key>{{"Ctrl+O", 10}, {"F2", 20}}));
  return menu;
}

TEST(DataWindow, MenuCommandsCallTheMethodOfTheItemsName) {
  Shell shell;
  auto menu = makeMenu();
  shell.Menu(menu.get());
  ASSERT_NE(shell.CommandAction(10), nullptr);
  EXPECT_EQ(shell.CommandAction(10)->statusTip(), "Open a file");
  shell.CommandAction(10)->trigger();
  shell.CommandAction(20)->trigger();       // the name matches without regard to case
  EXPECT_FALSE(shell.DispatchCommand(11));  // neither a method nor a dialog class
  EXPECT_FALSE(shell.DispatchCommand(99));
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"FileOpen", "ViewTable"}));
  // One menu bar action for each top-level entry, File and View, so the count is 2.
  EXPECT_EQ(shell.mainWindow()->menuBar()->actions().size(), 2);
}

TEST(DataWindow, ToolBarAndAcceleratorsSendTheirCommands) {
  Shell shell;
  auto menu = makeMenu();
  shell.Menu(menu.get());
  shell.Show();
  // The window is shown and exposed before keys are sent to its widget; the expected calls then
  // follow the order of F2, Ctrl+O and the first tool bar action.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.widget()));
  QTest::keyClick(shell.widget(), Qt::Key_F2);
  QTest::keyClick(shell.widget(), Qt::Key_O, Qt::ControlModifier);
  menu->ToolBar()->toolBar()->actions().front()->trigger();
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"ViewTable", "FileOpen", "FileOpen"}));

  // Tool bar items are looked up by command id; PressItem's second argument, when given as false,
  // releases the item again.
  menu->ToolBar()->PressItem(20);
  EXPECT_TRUE(menu->ToolBar()->IsPressed(20));
  menu->ToolBar()->PressItem(20, false);
  EXPECT_FALSE(menu->ToolBar()->IsPressed(20));
}

TEST(DataWindow, ReplacingTheMenuDropsItsCommands) {
  Shell shell;
  auto first = makeMenu();
  gui::Menu second({{30, "ViewTable", "Table", "", "", {}}});
  shell.Menu(first.get());
  // After the second menu replaces the first, id 10 no longer resolves to an action or a command,
  // while id 30 reaches ViewTable. The old tool bar must end up hidden or detached from the
  // window.
  shell.Menu(&second);
  EXPECT_EQ(shell.CommandAction(10), nullptr);
  EXPECT_FALSE(shell.DispatchCommand(10));
  EXPECT_TRUE(shell.DispatchCommand(30));
  EXPECT_TRUE(first->ToolBar()->toolBar()->isHidden() ||
              first->ToolBar()->toolBar()->parent() == nullptr);
}

TEST(DataWindow, StatusBarShowsTheTimeOfDay) {
  Shell shell;
  shell.EnableStatusBar(true);
  shell.StatusBar()->DisplayTime(true);
  EXPECT_TRUE(shell.StatusBar()->IsTimeDisplayed());
  // With time display switched on, TimeText is expected to give some text at once, without waiting
  // for a clock tick.
  EXPECT_FALSE(shell.StatusBar()->TimeText().empty());
  shell.StatusBar()->DisplayTime(false);
  EXPECT_FALSE(shell.StatusBar()->IsTimeDisplayed());
}

TEST(DataWindow, QuitOnCloseEndsTheEventLoop) {
  Shell shell;
  shell.QuitOnClose(true);
  shell.Show();
  // The zero-delay single shot runs only once app.Exec has started its loop. QuitOnClose turns the
  // close into the end of that loop, so Exec returns 0 instead of blocking the test.
  QTimer::singleShot(0, shell.widget(), [&shell] { shell.widget()->close(); });
  gui::App app;
  EXPECT_EQ(app.Exec(), 0);  // returns: the close ended the loop
  EXPECT_FALSE(shell.IsVisible());
}

TEST(TextBox, RecorderSeesTheBoxAndAnswers) {
  // A recorder built with a reply answers every box with it and keeps each box's caption, text and
  // type.
  test::BoxRecorder recorder(gui::BoxReplyYes);
  int reply = gui::TextBox(nullptr, "Error", "Save it?", gui::BoxYesNo).Show();
  EXPECT_EQ(reply, gui::BoxReplyYes);
  ASSERT_EQ(recorder.boxes().size(), 1u);
  EXPECT_EQ(recorder.boxes()[0].caption, "Error");
  EXPECT_EQ(recorder.boxes()[0].text, "Save it?");
  EXPECT_EQ(recorder.boxes()[0].type, gui::BoxYesNo);
}

TEST(ErrorBox, ChoicesFollowWhatTheErrorAllows) {
  gui::installErrorBox();
  rt::SetErrorLog(false);
  using C = rt::ErrorChoice;
  struct Case {
    bool retry, def;
    int reply;
    int expectedType;
    C expected;
  } cases[] = {
      {true, true, gui::BoxReplyRetry, gui::BoxAbortRetryIgnore, C::Retry},
      {true, true, gui::BoxReplyIgnore, gui::BoxAbortRetryIgnore, C::Default},
      {true, true, gui::BoxReplyAbort, gui::BoxAbortRetryIgnore, C::Abort},
      {true, false, gui::BoxReplyRetry, gui::BoxAbortRetry, C::Retry},
      {true, false, gui::BoxReplyCancel, gui::BoxAbortRetry, C::Abort},  // closed
      {false, true, gui::BoxReplyIgnore, gui::BoxAbortIgnore, C::Default},
      {false, false, gui::BoxReplyAbort, gui::BoxAbort, C::Abort},
  };
  for (const auto& c : cases) {
    // A fresh recorder per case, so boxes() holds exactly the one box this case raised.
    test::BoxRecorder recorder(c.reply);
    rt::Error error;
    error.genCode = rt::EG_WRITE;
    error.subSystem = "DBFNTX";
    error.canRetry = c.retry;
    error.canDefault = c.def;
    C choice = C::Abort;
    rt::trapErrors([&] { choice = rt::DefaultErrorHandler(error); });
    EXPECT_EQ(choice, c.expected);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "ERROR");
    // Masking with 15 compares only the low four bits of the type, the button set; any other bits
    // are not checked.
    EXPECT_EQ(recorder.boxes()[0].type & 15, c.expectedType);
  }
  rt::SetErrorLog(true);
}

TEST(ErrorBox, TheBoxNamesEachChoiceOnItsButton) {
  gui::installErrorBox();
  rt::SetErrorLog(false);
  QStringList buttons;
  // The zero-delay single shot fires while the modal box runs its own event loop. It reads the
  // button labels with '&' mnemonics removed, saves a screenshot and clicks Retry, which ends the
  // box.
  QTimer::singleShot(0, [&buttons] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
    test::saveScreenshot(box, "error_box");
    box->button(QMessageBox::Retry)->click();
  });
  rt::Error error;
  error.genCode = rt::EG_LOCK;
  error.subSystem = "DBFNTX";
  error.operation = "FieldPut";
  error.description = "Record 1 is locked by another user";
  // Only retry is set, so the expected buttons are Abort and Retry alone.
  error.canRetry = true;
  rt::ErrorChoice choice = rt::ErrorChoice::Abort;
  rt::trapErrors([&] { choice = rt::DefaultErrorHandler(error); });
  EXPECT_EQ(choice, rt::ErrorChoice::Retry);
  // Sorted, so the order of the buttons in the box's layout does not affect the comparison.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Abort", "Retry"}));
  rt::SetErrorLog(true);
}

TEST(ErrorBox, ErrorInACommandGoesToTheHandlerAndRetries) {
  gui::installErrorBox();
  rt::SetErrorLog(false);
  Shell shell;
  int boxes = 0;
  test::BoxRecorder recorder([&boxes](const gui::BoxRequest&) {
    // The first box is answered Retry and every later box Ignore.
    return ++boxes == 1 ? gui::BoxReplyRetry : gui::BoxReplyIgnore;
  });
  rt::setExitHook([](int) { FAIL() << "no exit expected"; });
  // An open error allows retry and default: the first box retries, the second goes on.
  EXPECT_TRUE(shell.Dispatch("Fail"));
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"Fail", "Fail"}));
  // The exit hook and the error log are set through free functions and outlive the test, so they
  // are set back here.
  rt::setExitHook(nullptr);
  rt::SetErrorLog(true);
}

}  // namespace
