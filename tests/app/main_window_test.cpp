// The main window: its start-up state, the settings it reads, and its five commands.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "platform/db/servers/db_server.h"
#include "platform/gui/app.h"
#include "platform/gui/data_browser.h"
#include "platform/gui/data_form.h"
#include "platform/gui/error_box.h"
#include "platform/gui/open_file_dialog.h"
#include "platform/gui/text_box.h"
#include "platform/ole/zip_control.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/secret.h"
#include "platform/rt/switches.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/temp_root.h"
#include "transfer/ftp_client/zq_ftp_win.h"
#include "transfer/transfer_policy.h"

namespace {

using app::StandardSDIWindow;

using test::saveScreenshot;

// Walks every top-level widget and returns the first one that is visible and whose title matches
// exactly, or nullptr when none does. Commands open their windows without handing them back, so
// the tests find them by title this way, and each caller asserts non-null before using the result.
QWidget* visibleWindowTitled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

TEST(MainWindow, StartsWithTheStartUpMenuAndEmptySettings) {
  // The flag is cleared first, so the check after construction proves that building the window
  // sets it, not an earlier test.
  rt::SetDeleted(false);
  StandardSDIWindow window;
  EXPECT_TRUE(rt::SetDeleted());
  EXPECT_EQ(window.Caption(), "Zab FTP Application version 2.8 Build 4");
  EXPECT_EQ(window.widget()->height(), 250);
  EXPECT_GE(window.widget()->width(), 450);
  // The width has two lower bounds: 450, and the menu bar's preferred width, so the five commands
  // fit on one row.
  EXPECT_GE(window.widget()->width(), window.mainWindow()->menuBar()->sizeHint().width());
  EXPECT_TRUE(window.QuitOnClose());
  EXPECT_TRUE(window.widget()->acceptDrops());
  EXPECT_FALSE(window.widget()->windowIcon().isNull());
  EXPECT_TRUE(window.StatusBar()->IsTimeDisplayed());
  // Before any table is opened, the active menu is the start-up menu and not the table menu; the
  // dropped-table test checks the switch.
  EXPECT_NE(window.Menu(), &window.TableMenu());
  const app::Settings& settings = window.Settings();
  for (const std::string* member : {&settings.TaxDbfPath, &settings.TaxDriver, &settings.TownName,
                                    &settings.ServerIP, &settings.PassWord, &settings.UserName})
    EXPECT_TRUE(member->empty());

  // The expected caption and status-bar prompt for each command id, listed in the order the menu
  // bar shows them. The loop below matches them by index, so this order matters.
  struct Item {
    int id;
    const char* caption;
    const char* prompt;
  } items[] = {
      {app::IDM_FileSend, "Send File", "Send a file"},
      {app::IDM_FileSetup, "File Setup", "Setup User options"},
      {app::IDM_FileReceive, "Download and Merge Files", "FTP Fetch"},
      {app::IDM_FileMerge, "Merge Files Only", "Merge Files Only"},
      {app::IDM_FileExit, "Exit", "End of application"},
  };
  auto bar = window.mainWindow()->menuBar()->actions();
  // Asserting the count first stops the loop from indexing past the end of the menu bar's actions.
  ASSERT_EQ(bar.size(), 5);
  for (int i = 0; i < 5; ++i) {
    // Each menu-bar action must be the very object CommandAction returns for its id. Later tests
    // trigger commands through CommandAction, so this ties them to the real menu.
    EXPECT_EQ(bar[i], window.CommandAction(items[i].id));
    EXPECT_EQ(bar[i]->text(), items[i].caption);
    EXPECT_EQ(bar[i]->statusTip(), items[i].prompt);
  }
  window.Show();
  // The window must be exposed before the screenshot so that it captures painted content.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
  saveScreenshot(window.widget(), "main_window");
}

TEST(MainWindow, WithoutSettingsFilesTheDefaultsApply) {
  // A fresh temporary root holds neither settings file, so GetDataPaths falls back to built-in
  // values. Server address, password and user name have no fallback and stay empty.
  test::TempRoot root;
  StandardSDIWindow window;
  window.GetDataPaths();
  EXPECT_EQ(window.Settings().TaxDbfPath, "C:\\Taxes\\");
  EXPECT_EQ(window.Settings().TaxDriver, "DBFNTX");
  EXPECT_EQ(window.Settings().TownName, "Zab CO., INC.");
  EXPECT_EQ(window.Settings().ServerIP, "");
  EXPECT_EQ(window.Settings().PassWord, "");
  EXPECT_EQ(window.Settings().UserName, "");
}

TEST(MainWindow, ReadsBothSettingsFiles) {
  test::TempRoot root;
  // The directory and driver come from Dulex.Ini in the C drive's Windows folder. The owner,
  // password, user and server address come from Tax.Ini in the work directory. Both files use CRLF
  // line endings.
  root.write(root.drive('c') / "Windows" / "Dulex.Ini",
             "[Directories]\r\nTaxData=D:\\Data\\Tax\r\n[DataDrivers]\r\nTaxData=AXDBFNTX\r\n");
  root.write(root.workDir() / "Tax.Ini",
             "[Owner]\r\nTownName= Springfield \r\nPassWord=plain1\r\n"
             "UserName=clerk\r\n[Defaults]\r\nIP=10.0.0.5\r\n");
  StandardSDIWindow window;
  window.GetDataPaths();
  EXPECT_EQ(window.Settings().TaxDbfPath, "D:\\Data\\Tax\\");  // the separator it lacked
  EXPECT_EQ(window.Settings().TaxDriver, "AXDBFNTX");
  // The stored value " Springfield " has blanks on both sides, so the blanks around a value are
  // trimmed.
  EXPECT_EQ(window.Settings().TownName, "Springfield");
  EXPECT_EQ(window.Settings().ServerIP, "10.0.0.5");
  EXPECT_EQ(window.Settings().PassWord, "plain1");  // a plain value already stored still reads
  EXPECT_EQ(window.Settings().UserName, "clerk");
}

TEST(MainWindow, PresentEmptyKeysReadEmptyAndLongValuesAreCut) {
  test::TempRoot root;
  // A 150-character town name comes back cut to its first 99 characters. A UserName key that is
  // present but has no value reads as empty. These lines end in plain LF.
  std::string longName(150, 'T');
  root.write(root.workDir() / "Tax.Ini", "[Owner]\nTownName=" + longName + "\nUserName=\n");
  StandardSDIWindow window;
  window.GetDataPaths();
  EXPECT_EQ(window.Settings().TownName, std::string(99, 'T'));
  EXPECT_EQ(window.Settings().UserName, "");
}

TEST(MainWindow, ProtectedPasswordReadsAsThePasswordAtAnyLength) {
  test::TempRoot root;
  // The same 99-character length that cuts the town name is used for one of the two passwords,
  // alongside a short one. Each must read back unchanged after rt::protect.
  for (const std::string& password : {std::string("s3cret"), std::string(99, 'p')}) {
    ASSERT_TRUE(rt::WritePrivateProfileString("Owner", "PassWord", rt::protect(password),
                                              (root.workDir() / "Tax.Ini").string()));
    // A new window is built for each password, so nothing read in the previous round carries over.
    StandardSDIWindow window;
    window.GetDataPaths();
    EXPECT_EQ(window.Settings().PassWord, password);
  }
}

TEST(MainWindow, SendFileOpensTheBackUpDialogOnTheSettings) {
  test::TempRoot root;
  // The zip control's storage is written into the work directory before the Send command runs.
  ole::writeZipControlStorage(root.workDir());
  StandardSDIWindow window;
  window.GetDataPaths();
  window.CommandAction(app::IDM_FileSend)->trigger();
  // The title joins the default data path and the default town name, since no settings file exists
  // here.
  QWidget* backUp = visibleWindowTitled("Back up Files from C:\\Taxes\\ - Zab CO., INC.");
  ASSERT_NE(backUp, nullptr);
  // Its icon control ("ICONZAB") shows the program's icon.
  const auto* icon = backUp->findChild<QLabel*>("ZabIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());
  test::saveScreenshot(backUp, "back_up_dialog");
  backUp->close();
}

TEST(MainWindow, MergeFilesOnlyOpensTheMergeWindowEvenWithoutArchives) {
  test::TempRoot root;
  StandardSDIWindow window;
  window.GetDataPaths();
  // No archive exists under the temporary root, yet the merge window still opens.
  window.CommandAction(app::IDM_FileMerge)->trigger();
  QWidget* merge = visibleWindowTitled("Merge Files");
  ASSERT_NE(merge, nullptr);
  merge->close();
}

TEST(MainWindow, DownloadOpensTheDownloadDialogAlsoWhenTheServerFails) {
  test::TempRoot root;
  StandardSDIWindow window;
  window.GetDataPaths();  // no server address
  // A zero retry pause makes the failure arrive at once. BoxRecorder captures the message box
  // instead of letting it block.
  transfer::SetRetryPause(std::chrono::milliseconds(0));
  test::BoxRecorder boxes;
  window.Dispatch("FileReceive");
  QWidget* download = visibleWindowTitled("Files to Download and/or Apply");
  ASSERT_NE(download, nullptr);
  // The user is told why, and both lists are empty.
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "FTP Transfer");
  EXPECT_EQ(boxes.boxes()[0].text, "The FTP server address \"\" is not valid: see File Setup.");
  // Pending events are processed so that the lists' models are filled before their rows are
  // counted.
  QCoreApplication::processEvents();
  const auto lists = download->findChildren<QTableView*>();
  ASSERT_EQ(lists.size(), 2);
  for (QTableView* list : lists) EXPECT_EQ(list->model()->rowCount(), 0);
  download->close();
}

TEST(MainWindow, SetupAndExitCommands) {
  test::TempRoot root;
  StandardSDIWindow window;
  window.GetDataPaths();
  // The window is shown first, so the later check proves that Exit hides it.
  window.Show();
  window.CommandAction(app::IDM_FileSetup)->trigger();
  QWidget* setup = visibleWindowTitled("Preferences");
  ASSERT_NE(setup, nullptr);
  setup->close();

  window.CommandAction(app::IDM_FileExit)->trigger();
  EXPECT_FALSE(window.IsVisible());
}

// The FTP client window in a transfer, where a close it did not ask for stops the transfer
// and leaves the window standing.
class TransferringFtpWin : public transfer::ZQ_FTPWin {
 public:
  // run_ is bound to this window for the object's whole lifetime, so the window is in a transfer
  // from construction on.
  explicit TransferringFtpWin(gui::Window* owner) : ZQ_FTPWin(owner), run_(*this) {}

 private:
  TransferRun run_;
};

// Exit, and the main window's close box, end the event loop whatever stands open: a window
// that refuses to close and a modal box.
TEST(MainWindow, ExitAndTheCloseBoxEndTheProgramWhateverStandsOpen) {
  test::TempRoot root;
  // The test runs twice, once ending through Exit and once through the close box; SCOPED_TRACE
  // labels any failure with the path taken.
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Exit");
    StandardSDIWindow window;
    window.Show();
    TransferringFtpWin ftp(nullptr);
    ftp.widget()->show();
    bool boxShown = false;
    // The outer timer fires after Exec has started the event loop and opens a modal box, whose
    // Show blocks in its own loop. The inner timer, queued before that box opens, runs inside the
    // modal loop. It records that a modal box is active, then ends the program, so Exec must
    // return 0 past both the box and the FTP window.
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, [&] {
        boxShown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        if (closeBox)
          window.widget()->close();
        else
          window.Dispatch("FileExit");
      });
      gui::TextBox(&window, "Warning", "A DBF file is already open!", gui::BoxOkCancel).Show();
    });
    EXPECT_EQ(gui::App().Exec(), 0);
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(window.IsVisible());
  }
}

// A two-record table in a temporary folder; its host path.
std::string writeTable(const test::TempRoot& root, const std::string& name) {
  std::string file = (root.path() / name).string();
  // Creates a table with two fields: TOWN, character, width 20; and LEVY, numeric, width 8 with 2
  // decimals. It then appends one record per town, each with a levy of 12.5.
  db::DbServer::DBCreate(file, {{"TOWN", 'C', 20, 0}, {"LEVY", 'N', 8, 2}});
  db::DbServer table(file, false);
  for (const char* town : {"Springfield", "Shelbyville"}) {
    table.Append();
    table.FieldPut("TOWN", town);
    table.FieldPut("LEVY", 12.5);
  }
  // The table is closed before its path is returned, so the test can open the file afresh.
  table.Close();
  return file;
}

TEST(MainWindow, DroppedTableSwitchesToTheTableMenuInFormView) {
  test::TempRoot root;
  StandardSDIWindow window;
  std::string file = writeTable(root, "towns.DBF");
  // The second path does not exist; the first file still opens, in form view, showing the first
  // record.
  window.Drop({file, "/no/such/other.dbf"});
  EXPECT_EQ(window.Menu(), &window.TableMenu());
  EXPECT_TRUE(window.TableMenu().ToolBar()->IsPressed(app::IDM_ViewForm));
  EXPECT_FALSE(window.TableMenu().ToolBar()->IsPressed(app::IDM_ViewTable));
  EXPECT_EQ(window.Caption(), "Browse Database: " + rt::windowsPath(file));
  ASSERT_NE(window.Server(), nullptr);
  EXPECT_EQ(window.Form().FieldText(1), "Springfield");

  // SkipNext moves to the second record. ViewTable switches to browse view and presses the
  // matching toolbar button. The browser is refreshed before its rows are counted.
  window.Dispatch("SkipNext");
  EXPECT_EQ(window.Form().FieldText(1), "Shelbyville");
  window.Dispatch("ViewTable");
  EXPECT_EQ(window.CurrentView(), gui::DataWindow::View::Browse);
  EXPECT_TRUE(window.TableMenu().ToolBar()->IsPressed(app::IDM_ViewTable));
  window.Browser().Refresh();
  EXPECT_EQ(window.Browser().RowCount(), 2);
  // "Exit" stays in the table menu; the start-up commands are gone.
  EXPECT_NE(window.CommandAction(22345), nullptr);
  // The start-up commands are no longer found once the table menu is active.
  EXPECT_EQ(window.CommandAction(app::IDM_FileSend), nullptr);
  window.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
  saveScreenshot(window.widget(), "main_window_table");
}

TEST(MainWindow, OnlyNamesEndingInDbfOpen) {
  test::TempRoot root;
  StandardSDIWindow window;
  {
    test::BoxRecorder boxes;
    // Each name that does not end in ".dbf" gets one OK box saying it is not a DBF file. "dbf"
    // with no dot is rejected too, and the start-up menu stays.
    for (const char* name : {"towns.db", "towns.txt", "dbf"}) window.DoOpenFile(name);
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.boxes()[0].caption, "File Open Error");
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open towns.db - Not a DBF file");
    EXPECT_EQ(boxes.boxes()[0].type, gui::BoxOk);
    EXPECT_NE(window.Menu(), &window.TableMenu());
  }
  // A DBF name qualifies in any case, also as ".dbf" alone; one that cannot open goes to the
  // error box, where abort leaves the window as it was (the menu switched first).
  gui::installErrorBox();
  test::BoxRecorder boxes(gui::BoxReplyAbort);
  EXPECT_FALSE(gui::trapped([&] { window.DoOpenFile((root.path() / ".dbf").string()); }));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
  EXPECT_EQ(window.Menu(), &window.TableMenu());
  EXPECT_EQ(window.Server(), nullptr);
}

TEST(MainWindow, OpenCommandAsksBeforeReplacingAnOpenTable) {
  test::TempRoot root;
  StandardSDIWindow window;
  window.DoOpenFile(writeTable(root, "towns.dbf"));
  auto before = window.Server();
  // With a table already open, FileOpen first asks OK/Cancel. Answering Cancel leaves the same
  // server object in place.
  test::BoxRecorder boxes(gui::BoxReplyCancel);
  window.Dispatch("FileOpen");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Warning");
  EXPECT_EQ(boxes.boxes()[0].text, "A DBF file is already open!\nDo you want close it?");
  EXPECT_EQ(boxes.boxes()[0].type, gui::BoxOkCancel);
  EXPECT_EQ(window.Server(), before);
}

TEST(MainWindow, OpenCommandOpensTheChosenFileReadOnlyWhenChecked) {
  test::TempRoot root;
  StandardSDIWindow window;
  std::string file = writeTable(root, "towns.dbf");
  // The timer fires once the modal open dialog's loop is running. It ticks the dialog's check box,
  // fills the file-name edit and accepts the dialog. The ASSERT inside it returns only from the
  // lambda.
  QTimer::singleShot(0, [&file] {
    auto* dialog = dynamic_cast<gui::OpenFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>()->setChecked(true);
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(file));
    dialog->accept();
  });
  window.Dispatch("FileOpen");
  // dynamic_pointer_cast yields null unless the server is a DbServer, which the assert catches.
  auto table = std::dynamic_pointer_cast<db::DbServer>(window.Server());
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->ReadOnly());
  EXPECT_EQ(window.Caption(), "Browse Database: " + rt::windowsPath(file));
}

}  // namespace
