// The main window as DBF browser, as a user meets it: names with accents, tables that do not
// open, printing to a PDF file.

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/menus.h"
#include "platform/db/servers/db_server.h"
#include "platform/gui/data_form.h"
#include "platform/gui/error_box.h"
#include "platform/gui/open_file_dialog.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/code_page.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"
#include "tests/platform/rt/locale_guard.h"
#include "tests/support/exit_hook.h"
#include "tests/support/gui/box_clicker.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;

namespace {

using app::StandardSDIWindow;

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::installErrorBox();
    rt::setExitHook([](int) { FAIL() << "the program must not end"; });
  }
  void TearDown() override { rt::setExitHook({}); }

  // A table of towns under its host path; the path.
  static fs::path writeTable(const fs::path& file, std::initializer_list<const char*> towns = {
                                                       "Springfield", "Shelbyville"}) {
    fs::create_directories(file.parent_path());
    const std::string name = rt::verbatimPath(file);
    db::DbServer::DBCreate(name, {{"TOWN", 'C', 20, 0}, {"LEVY", 'N', 8, 2}});
    db::DbServer table(name, false);
    for (const char* town : towns) {
      table.Append();
      table.FieldPut("TOWN", town);
    }
    return file;
  }

  static void clickOpen(QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open),
                      Qt::LeftButton);
  }

  static void drop(gui::Window& window, const fs::path& file) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.widget(), &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.widget(), &event);
  }

  test::TempRoot root;
};

// A dropped table is named as the program names files: under its drive's letter, or under
// the host root's letter outside the drives, a name that opens it again when typed back.
TEST_F(Browser, ADroppedTableIsNamedTheProgramsWay) {
  const struct {
    fs::path file;
    QString shown;
  } cases[] = {
      {root.drive('c') / "Taxes" / "Z\u00FCrich.dbf",
       QString::fromUtf8("C:\\Taxes\\Z\u00FCrich.dbf")},
      {root.path() / "Dave.DBF",
       "Z:" + QString::fromStdString(root.path().string()).replace('/', '\\') + "\\Dave.DBF"},
  };
  for (const auto& c : cases) {
    writeTable(c.file);
    StandardSDIWindow window;
    drop(window, c.file);
    ASSERT_NE(window.Server(), nullptr);
    EXPECT_TRUE(window.Server()->Status().empty());
    EXPECT_EQ(window.widget()->windowTitle(), "Browse Database: " + c.shown);
    EXPECT_EQ(window.Form().FieldText(1), "Springfield");
    EXPECT_EQ(rt::hostPath(gui::fromQString(c.shown)), c.file);
  }
}

// What is not a table is refused under the name the program gives it.
TEST_F(Browser, ADroppedFileThatIsNoTableIsRefusedUnderItsProgramName) {
  const fs::path zip = root.write(root.drive('c') / "Taxes" / "Merge" / "Easton.zip", "PK");
  StandardSDIWindow window;
  test::BoxRecorder boxes;
  drop(window, zip);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "File Open Error");
  EXPECT_EQ(boxes.boxes()[0].text, "Cannot open C:\\Taxes\\Merge\\Easton.zip - Not a DBF file");
}

// A table of seven fields in form view, the cursor in the seventh with a typed value, and a
// one-field table dropped on the window: the typed value goes into the first table, the
// second shows as it is, and nothing of the old form is read or stored afterwards.
TEST_F(Browser, DroppingASmallerTableWhileAHighFieldHasTheFocus) {
  const std::string wide = (root.path() / "t2.dbf").string();
  std::vector<db::FieldInfo> fields;
  for (int i = 1; i <= 7; ++i) fields.push_back({"F" + std::to_string(i), 'C', 10, 0});
  db::DbServer::DBCreate(wide, fields);
  {
    db::DbServer table(wide, false);
    table.Append();
    table.FieldPut("F7", "seven");
  }
  const fs::path narrow = writeTable(root.path() / "one.dbf");
  StandardSDIWindow window;
  window.DoOpenFile(wide);
  window.Show();
  window.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
  auto* seventh = qobject_cast<QLineEdit*>(window.Form().FieldEdit(7));
  ASSERT_NE(seventh, nullptr);
  seventh->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seventh->hasFocus(); }));
  seventh->selectAll();
  QTest::keyClicks(seventh, "typed");

  test::BoxRecorder boxes;
  drop(window, narrow);
  QApplication::processEvents();
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(window.Form().FieldEdit(3), nullptr);
  EXPECT_EQ(window.Form().FieldText(1), "Springfield");
  window.FileClose();
  EXPECT_EQ(db::DbServer(wide, true, true).FieldGet("F7"), rt::Value("typed     "));
  db::DbServer reader(narrow.string(), true, true);
  EXPECT_EQ(reader.FieldGet("TOWN"), rt::Value(std::string("Springfield") + std::string(9, ' ')));
}

// "Привет.dbf", which the program shows as "??????.dbf", beside a table that is really named
// "??????.dbf", and alone: dropped or chosen in File Open, it opens its own file, shows as the
// program can show it, marked with its real name, and an edit goes into it.
TEST_F(Browser, ANameTheProgramCannotShowOpensItsOwnFile) {
  const fs::path real = root.drive('c') / "\u041f\u0440\u0438\u0432\u0435\u0442.dbf";
  const fs::path other = root.drive('c') / "??????.dbf";
  // In the dialog: "C:\" typed to reach the drive's root, then the entry that names the real
  // file picked in the list.
  const auto fileOpen = [](StandardSDIWindow& window, const fs::path& file) {
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<gui::OpenFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText("C:\\");
      clickOpen(dialog);
      auto* list = dialog->findChild<QListWidget*>();
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->toolTip().startsWith(QString::fromStdString(file.filename().string())))
          list->setCurrentItem(list->item(i));
      clickOpen(dialog);
    });
    window.Dispatch("FileOpen");
  };
  const std::pair<const char*, std::function<void(StandardSDIWindow&, const fs::path&)>> roads[] = {
      {"drop", [](StandardSDIWindow& window, const fs::path& file) { drop(window, file); }},
      {"File Open", fileOpen}};
  for (const bool beside : {true, false}) {
    for (const auto& [road, open] : roads) {
      SCOPED_TRACE(std::string(road) + (beside ? " beside the other" : " alone"));
      fs::remove(real);
      fs::remove(other);
      writeTable(real, {"Moscow"});
      if (beside) writeTable(other, {"Elsewhere"});
      test::BoxRecorder boxes;
      StandardSDIWindow window;
      window.Show();
      open(window, real);
      ASSERT_NE(window.Server(), nullptr);
      EXPECT_TRUE(window.Server()->Status().empty());
      EXPECT_EQ(window.Caption(), "Browse Database: C:\\??????.dbf");
      EXPECT_EQ(window.StatusBar()->Note().toStdString(),
                gui::unshownNameTip("C:\\\u041f\u0440\u0438\u0432\u0435\u0442.dbf").toStdString());
      EXPECT_EQ(window.Form().FieldText(1), "Moscow");

      auto* edit = qobject_cast<QLineEdit*>(window.Form().FieldEdit(1));
      window.widget()->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, "Kyiv");
      QTest::keyClick(edit, Qt::Key_Tab);
      window.FileClose();
      EXPECT_EQ(rt::RTrim(db::DbServer(rt::verbatimPath(real), true, true).FieldGet(1).string()),
                "Kyiv");
      if (beside) {
        EXPECT_EQ(rt::RTrim(db::DbServer(other.string(), true, true).FieldGet(1).string()),
                  "Elsewhere");
      }
      EXPECT_TRUE(boxes.boxes().empty());
    }
  }
}

// File Open opens at the data folder with the drives by their letters, and takes a typed
// name: the program's name of a table, on a drive or outside the drives; a name that names
// nothing is said and the dialog stays.
TEST_F(Browser, FileOpenOpensAtTheDataFolderAndTakesATypedName) {
  writeTable(root.drive('c') / "Taxes" / "Dave.DBF");
  const fs::path outside = writeTable(root.path() / "Weston.dbf");
  const std::string outsideName = rt::windowsPath(outside);
  StandardSDIWindow window;
  window.GetDataPaths();
  window.Show();
  struct Case {
    std::string typed, caption;
  } cases[] = {
      {"C:\\Taxes\\Nope.dbf", ""},
      {"C:\\Taxes\\Dave.DBF", "Browse Database: C:\\Taxes\\Dave.DBF"},
      {"c:\\taxes\\dave.dbf", "Browse Database: C:\\Taxes\\Dave.DBF"},
      {outsideName, "Browse Database: " + outsideName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    window.FileClose();
    test::BoxRecorder boxes;
    QStringList drives, entries;
    QString folder;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<gui::OpenFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* driveBox = dialog->findChild<QComboBox*>();
      for (int i = 0; i < driveBox->count(); ++i) drives << driveBox->itemText(i);
      auto* list = dialog->findChild<QListWidget*>();
      for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
      folder = QString::fromStdString(dialog->Folder());
      test::saveScreenshot(dialog, "open_file_dialog");
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      name->clear();
      QTest::keyClicks(name, QString::fromStdString(c.typed));
      clickOpen(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    window.Dispatch("FileOpen");
    EXPECT_EQ(drives, (QStringList{"C:", "Z:"}));
    EXPECT_EQ(folder, "C:\\Taxes");
    EXPECT_EQ(entries, (QStringList{"..", "Dave.DBF"}));
    if (c.caption.empty()) {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text,
                "C:\\Taxes\\Nope.dbf\nFile not found.\nPlease verify the correct file name was "
                "given.");
      EXPECT_EQ(window.Server(), nullptr);
    } else {
      EXPECT_TRUE(boxes.boxes().empty());
      EXPECT_EQ(window.Caption(), c.caption);
      ASSERT_NE(window.Server(), nullptr);
      EXPECT_EQ(window.Form().FieldText(1), "Springfield");
    }
  }
}

// Damaged or missing, a table goes to the error box and the log, named the program's way;
// default goes on with it.
TEST_F(Browser, ATableThatDoesNotOpenGoesToTheErrorBox) {
  const fs::path damaged = root.write(root.drive('c') / "Taxes" / "Bad18.dbf", "not a table");
  StandardSDIWindow window;
  for (int reply : {gui::BoxReplyAbort, gui::BoxReplyIgnore}) {
    test::BoxRecorder boxes(reply);
    drop(window, damaged);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
    EXPECT_EQ(boxes.boxes()[0].type & 15, gui::BoxAbortRetryIgnore);
    EXPECT_NE(boxes.boxes()[0].text.find("\nFile: C:\\Taxes\\Bad18.dbf\n"), std::string::npos)
        << boxes.boxes()[0].text;
    EXPECT_EQ(window.Menu(), &window.TableMenu());
    if (reply == gui::BoxReplyAbort) {
      EXPECT_EQ(window.Server(), nullptr);
    } else {
      ASSERT_NE(window.Server(), nullptr);
      EXPECT_FALSE(window.Server()->Status().empty());
      EXPECT_EQ(window.Caption(), StandardSDIWindow::kCaption);
    }
  }
  const std::string log = test::readFile(root.workDir() / "ZQERROR.LOG");
  EXPECT_NE(log.find("\r\nFile: C:\\Taxes\\Bad18.dbf\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(root.path().string()), std::string::npos) << log;

  // Retry opens again: the file has been mended in the meantime.
  test::BoxRecorder boxes([&](const gui::BoxRequest&) {
    fs::remove(damaged);
    writeTable(damaged);
    return gui::BoxReplyRetry;
  });
  fs::remove(damaged);
  root.write(damaged, "still not a table");
  drop(window, damaged);
  EXPECT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(window.Server()->Status().empty());
  EXPECT_EQ(window.Form().FieldText(1), "Springfield");
}

// A table named only ".dbf" (a name that qualifies) with its memo file ".dbt" beside it, as
// another program leaves them: dropped on the window, it opens with its memo, and a table
// made under that name gets its memo under the same stem.
TEST_F(Browser, ATableNamedOnlyDotDbfOpensWithItsMemo) {
  const fs::path folder = root.drive('c') / "Taxes";
  fs::create_directories(folder);
  const std::string made = rt::verbatimPath(folder / "notes.dbf");
  db::DbServer::DBCreate(made, {{"TOWN", 'C', 20, 0}, {"NOTES", 'M', 10, 0}});
  {
    db::DbServer table(made, false);
    table.Append();
    table.FieldPut("TOWN", "Springfield");
    table.FieldPut("NOTES", "paid in full");
  }
  fs::rename(folder / "notes.dbf", folder / ".dbf");
  fs::rename(folder / "notes.dbt", folder / ".dbt");
  StandardSDIWindow window;
  test::BoxRecorder boxes;
  drop(window, folder / ".dbf");
  for (const gui::BoxRequest& box : boxes.boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  ASSERT_NE(window.Server(), nullptr);
  EXPECT_TRUE(window.Server()->Status().empty());
  EXPECT_EQ(window.Caption(), "Browse Database: C:\\Taxes\\.dbf");
  EXPECT_EQ(window.Form().FieldText(1), "Springfield");
  EXPECT_EQ(window.Form().FieldText(2), "paid in full");

  const fs::path other = root.drive('c') / "Other";
  fs::create_directories(other);
  db::DbServer::DBCreate(rt::verbatimPath(other / ".dbf"),
                         std::vector<db::FieldInfo>{{"NOTES", 'M', 10, 0}});
  EXPECT_TRUE(fs::is_regular_file(other / ".dbt"));
  EXPECT_FALSE(fs::exists(other / ".dbf.dbt"));
}

// Ignore on a table that did not open: the caption and the status bar name no table, also
// where one was open before and where the name is one the program cannot show (its note
// spoke of "this file" that the commands would act on).
TEST_F(Browser, AfterIgnoreNoTableIsNamedOpen) {
  const fs::path good = writeTable(root.drive('c') / "Taxes" / "Good.dbf");
  const fs::path damaged = root.write(
      root.drive('c') / "Taxes" / "\u041f\u0440\u0438\u0432\u0435\u0442 bad.dbf", "not a table");
  StandardSDIWindow window;
  window.Show();
  drop(window, good);
  ASSERT_EQ(window.Caption(), "Browse Database: C:\\Taxes\\Good.dbf");
  test::BoxClicker boxes(QMessageBox::Ignore);
  drop(window, damaged);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
  EXPECT_EQ(window.Caption(), StandardSDIWindow::kCaption);
  EXPECT_EQ(window.StatusBar()->Note().toStdString(),
            "No table is open: C:\\Taxes\\?????? bad.dbf did not open.");
  test::saveScreenshot(window.widget(), "browser_after_ignore");
  // File Open asks nothing of a table that is not open: its dialog comes at once.
  bool dialogShown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<gui::OpenFileDialog*>(QApplication::activeModalWidget());
    dialogShown = dialog != nullptr;
    if (dialog) dialog->reject();
  });
  window.Dispatch("FileOpen");
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

// Ignore on a table that did not open: the commands on its records are off in the tool bar,
// the menu and the keys, and by name they do nothing (each raised "Workarea not in use" with
// only Abort, and logged it); the next table that opens turns them on, File Close off again.
TEST_F(Browser, NoRecordCommandActsWhileNoTableIsOpen) {
  const fs::path good = writeTable(root.drive('c') / "Taxes" / "Good.dbf");
  const fs::path damaged = root.write(root.drive('c') / "Taxes" / "Bad.dbf", "not a table");
  StandardSDIWindow window;
  window.Show();
  {
    test::BoxClicker ignore(QMessageBox::Ignore);
    drop(window, damaged);
    ASSERT_EQ(ignore.boxes().size(), 1u);
  }
  const std::string logged = test::readFile(root.workDir() / "ZQERROR.LOG");
  test::BoxRecorder boxes(gui::BoxReplyAbort);
  QToolBar* bar = window.TableMenu().ToolBar()->toolBar();
  const auto button = [&](const char* tip) -> QWidget* {
    for (QAction* action : bar->actions())
      if (action->toolTip() == tip) return bar->widgetForAction(action);
    return nullptr;
  };
  const char* moves[] = {"Go Top", "Previous Record", "Next Record", "Go Bottom"};
  const auto movesEnabled = [&] {
    std::vector<bool> enabled;
    for (const char* tip : moves) enabled.push_back(button(tip) && button(tip)->isEnabled());
    return enabled;
  };
  EXPECT_EQ(movesEnabled(), std::vector<bool>(4, false));
  for (const char* tip : moves)
    if (QWidget* widget = button(tip)) QTest::mouseClick(widget, Qt::LeftButton);
  for (int id : {22351, 22352, 22354, 22355, 22356, 22357}) {  // the Edit menu's record items
    ASSERT_NE(window.CommandAction(id), nullptr) << id;
    EXPECT_FALSE(window.CommandAction(id)->isEnabled()) << id;
  }
  QTest::keyClick(window.widget(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(window.widget(), Qt::Key_End, Qt::ControlModifier);
  for (const char* name : {"GoTop", "SkipPrevious", "SkipNext", "GoBottom", "Append", "Delete"})
    window.Dispatch(name);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(test::readFile(root.workDir() / "ZQERROR.LOG"), logged);

  drop(window, good);
  EXPECT_EQ(movesEnabled(), std::vector<bool>(4, true));
  QTest::mouseClick(button("Go Bottom"), Qt::LeftButton);
  EXPECT_EQ(window.Form().FieldText(1), "Shelbyville");
  window.Dispatch("FileClose");
  EXPECT_EQ(movesEnabled(), std::vector<bool>(4, false));
}

// A damaged table named in letters beyond ASCII: the box's Description and File lines name it
// alike, as the program shows names (code page 1252, "?" for a letter it lacks), and the log
// keeps both lines in that code page.
TEST_F(Browser, ADamagedTableIsNamedAlikeInTheBoxAndTheLog) {
  const struct {
    const char* host;   // UTF-8
    const char* shown;  // code page 1252
  } cases[] = {{"bad \u00e9.dbf", "C:\\Taxes\\bad \xE9.dbf"},
               {"\u041f\u0440\u0438\u0432\u0435\u0442 bad.dbf", "C:\\Taxes\\?????? bad.dbf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fs::remove(root.workDir() / "ZQERROR.LOG");
    const fs::path damaged = root.write(root.drive('c') / "Taxes" / c.host, "not a table");
    StandardSDIWindow window;
    test::BoxRecorder boxes(gui::BoxReplyAbort);
    drop(window, damaged);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string& text = boxes.boxes()[0].text;
    const std::size_t description = text.find("\nDescription: Damaged table: ");
    ASSERT_NE(description, std::string::npos) << text;
    const std::string line =
        text.substr(description + 1, text.find('\n', description + 1) - description - 1);
    EXPECT_TRUE(line.ends_with(std::string(": ") + c.shown)) << line;
    EXPECT_NE(text.find(std::string("\nFile: ") + c.shown + "\n"), std::string::npos) << text;
    const std::string log = test::readFile(root.workDir() / "ZQERROR.LOG");
    EXPECT_NE(log.find("\r\n" + line + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\r\nFile: ") + c.shown + "\r\n"), std::string::npos) << log;
    fs::remove(damaged);
  }
}

using test::saveScreenshot;

// The status bar's note on a name the program cannot show reads whole at the window's size:
// its lines wrap within the bar, none cut at the window's edge.
TEST_F(Browser, TheStatusNoteOfAnUnshownNameReadsWhole) {
  const fs::path real = writeTable(root.drive('c') / "Taxes" /
                                   "\u041f\u0440\u0438\u0432\u0435\u0442 \u0441\u043e "
                                   "\u0441\u0442\u0430\u0440\u043e\u0433\u043e.dbf");
  StandardSDIWindow window;
  window.Show();
  drop(window, real);
  QApplication::processEvents();
  const QString note = window.StatusBar()->Note();
  ASSERT_FALSE(note.isEmpty());
  QLabel* label = nullptr;
  for (QLabel* shown : window.widget()->findChildren<QLabel*>())
    if (shown->text() == note) label = shown;
  ASSERT_NE(label, nullptr);
  const QRect inWindow(label->mapTo(window.widget(), QPoint(0, 0)), label->size());
  EXPECT_LE(inWindow.right(), window.widget()->width());
  const QRect needed =
      label->fontMetrics().boundingRect(label->contentsRect(), Qt::TextWordWrap, note);
  EXPECT_LE(needed.width(), label->contentsRect().width()) << note.toStdString();
  EXPECT_LE(needed.height(), label->contentsRect().height()) << note.toStdString();
  saveScreenshot(window.widget(), "browser_status_note");
}

// Both views of a table with codes, keys and a memo, and the tool bar that moves through it;
// the screenshots are for looking at.
TEST_F(Browser, FormAndTableViewsShowWholeFields) {
  const std::string file = (root.path() / "exmpt.dbf").string();
  db::DbServer::DBCreate(file, {{"EXMCODE", 'C', 5, 0},
                                {"FILEKEY", 'C', 26, 0},
                                {"AMOUNT", 'N', 12, 2},
                                {"NOTES", 'M', 10, 0}});
  {
    db::DbServer table(file, false);
    for (const char* key : {"2018000001000000000000KEYZ", "2018000002000000000000KEYY"}) {
      table.Append();
      table.FieldPut("EXMCODE", "41800");
      table.FieldPut("FILEKEY", key);
      table.FieldPut("AMOUNT", rt::Value(1250.5, 2));
    }
  }
  StandardSDIWindow window;
  window.DoOpenFile(file);
  window.Size(760, 420);
  window.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
  EXPECT_NE(qobject_cast<QPlainTextEdit*>(window.Form().FieldEdit(4)), nullptr);
  saveScreenshot(window.widget(), "browser_form");
  window.Dispatch("ViewTable");
  QTest::qWait(50);
  saveScreenshot(window.widget(), "browser_table");
}

TEST_F(Browser, AMemoKeepsTheKeysThatMoveWithinItsText) {
  const std::string file = (root.path() / "notes.dbf").string();
  db::DbServer::DBCreate(file, {{"TOWN", 'C', 20, 0}, {"NOTES", 'M', 10, 0}});
  {
    db::DbServer table(file, false);
    for (const char* note : {"first\r\nline two", "second"}) {
      table.Append();
      table.FieldPut("NOTES", note);
    }
  }
  StandardSDIWindow window;
  window.DoOpenFile(file);
  window.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
  auto* memo = qobject_cast<QPlainTextEdit*>(window.Form().FieldEdit(2));
  ASSERT_NE(memo, nullptr);
  memo->setFocus();
  memo->moveCursor(QTextCursor::Start);
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(window.Server()->RecNo(), 1);  // still the first record
  EXPECT_TRUE(memo->textCursor().atEnd());
  QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(memo->textCursor().atStart());
  // Outside the memo the window's keys still move the record.
  window.Form().FieldEdit(1)->setFocus();
  QTest::keyClick(window.Form().FieldEdit(1), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(window.Server()->RecNo(), 2);
}

// Typed key by key into a field and followed by a navigation key: a text the field cannot
// hold is refused whole with the box naming the field and what it holds ("1.6" in N(1,0)
// once showed "1" and stored 1), the record keeps its value, and the key that raised the box
// leaves the record where it is; pressed again, it moves.
TEST_F(Browser, ATextThatDoesNotFitIsRefusedWholeAndTheKeyDoesNotMove) {
  rt::LocaleGuard locale('.', ',', "MM/DD/YYYY");
  const std::string file = (root.path() / "arlmyr.dbf").string();
  db::DbServer::DBCreate(
      file,
      {{"FILEKEY", 'C', 8, 0}, {"SPLT_CDE", 'N', 1, 0}, {"LEVY", 'N', 3, 0}, {"DUE", 'D', 8, 0}});
  {
    db::DbServer table(file, false);
    for (int row = 0; row < 3; ++row) {
      table.Append();
      table.FieldPut("FILEKEY", "P1");
      table.FieldPut("SPLT_CDE", 2);
      table.FieldPut("LEVY", 42);
      table.FieldPut("DUE", rt::Date::fromYmd(2025, 1, 28));
    }
  }
  struct Case {
    int field;
    const char* typed;
    const char* said;
    const char* kept;  // what the field shows and holds after the box
  };
  const Case cases[] = {
      {3, "ab", "LEVY: \"ab\" is not a number.", "42"},  // cut by nothing, yet the key moved
      {2, "1.6", "SPLT_CDE: \"1.6\" has decimals: the field holds whole numbers.", "2"},
      {3, "999.5", "LEVY: \"999.5\" has decimals: the field holds whole numbers.", "42"},
      {3, "-99.5", "LEVY: \"-99.5\" has decimals: the field holds whole numbers.", "42"},
      {3, "12345", "LEVY: \"12345\" does not fit the field (3 characters, 0 decimals).", "42"},
      {1, "P1234567X", "FILEKEY: \"P1234567X\" is longer than the field (8 characters).", "P1"},
      {4, "01/28/20255", "DUE: \"01/28/20255\" is not a date: type it as MM/DD/YYYY.",
       "01/28/2025"},
  };
  StandardSDIWindow window;
  window.DoOpenFile(file);
  window.Show();
  window.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
  const auto stored = [&](int field) {
    db::DbServer reader(file, true, true);
    reader.GoTo(window.Server()->RecNo());
    return rt::AllTrim(reader.StoredText(reader.FieldName(field)));
  };
  for (const bool down : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (down ? " Ctrl+End" : " Ctrl+Home"));
      const int32_t start = down ? 1 : 3;
      window.Server()->GoTo(start);
      auto* edit = qobject_cast<QLineEdit*>(window.Form().FieldEdit(c.field));
      ASSERT_NE(edit, nullptr);
      window.widget()->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
      edit->setFocus();
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, c.typed);
      ASSERT_EQ(edit->text().toStdString(), c.typed);  // nothing cut as it is typed
      test::BoxClicker boxes;
      QTest::keyClick(edit, down ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].caption.toStdString(), "Invalid Entry");
      EXPECT_EQ(boxes.boxes()[0].text.toStdString(),
                std::string(c.said) + " The field keeps its value.");
      EXPECT_EQ(window.Server()->RecNo(), start);
      EXPECT_EQ(window.Form().FieldText(c.field), c.kept);
      EXPECT_EQ(stored(c.field), c.field == 4 ? "20250128" : c.kept);
      window.widget()->activateWindow();  // the box has taken the focus away
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
      QTest::keyClick(window.Form().FieldEdit(c.field), down ? Qt::Key_End : Qt::Key_Home,
                      Qt::ControlModifier);
      EXPECT_EQ(window.Server()->RecNo(), down ? 3 : 1);
      EXPECT_EQ(boxes.boxes().size(), 1u);
    }
  }
}

// A bill opened from the main window: the date shows its four-digit year, and a date and a
// number typed in the locale's form are what the record then holds.
TEST_F(Browser, TheFormTakesDatesAndNumbersAsTheLocaleWritesThem) {
  rt::LocaleGuard locale('.', ',', "MM/DD/YYYY");
  const std::string file = (root.path() / "bills.dbf").string();
  db::DbServer::DBCreate(file,
                         {{"PARCEL", 'C', 10, 0}, {"DUE", 'D', 8, 0}, {"AMOUNT", 'N', 10, 2}});
  {
    db::DbServer table(file, false);
    table.Append();
    table.FieldPut("PARCEL", "1.-1-1");
    table.FieldPut("DUE", rt::Date::fromYmd(2025, 1, 28));
    table.FieldPut("AMOUNT", rt::Value(12.5, 2));
  }
  StandardSDIWindow window;
  window.DoOpenFile(file);
  window.Show();
  window.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
  EXPECT_EQ(window.Form().FieldText(2), "01/28/2025");

  test::BoxRecorder boxes;
  for (auto [field, text] : {std::pair{2, "02/14/2026"}, std::pair{3, "1,234.50"}}) {
    QWidget* edit = window.Form().FieldEdit(field);
    edit->setFocus();
    qobject_cast<QLineEdit*>(edit)->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
  }
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(window.Form().FieldText(2), "02/14/2026");
  EXPECT_EQ(window.Form().FieldText(3), "1234.50");
  saveScreenshot(window.widget(), "browser_form_date_number");
  window.FileClose();
  db::DbServer reader(file, true, true);
  EXPECT_EQ(reader.FieldGet("DUE"), rt::Value(rt::Date::fromYmd(2026, 2, 14)));
  EXPECT_DOUBLE_EQ(reader.FieldGet("AMOUNT").number(), 1234.5);
}

std::string pdfText(const fs::path& pdf) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen(("pdftotext '" + pdf.string() + "' - 2>&1").c_str(), "r"), pclose);
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
  return text;
}

// Chooses printing to the PDF file in Print Setup's own dialog; the text of its OK button.
QString choosePdf(StandardSDIWindow& window, const fs::path& pdf) {
  QString okText;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("filename")->setText(QString::fromStdString(pdf.string()));
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    okText = ok->text();
    ok->click();
  });
  window.Dispatch("FilePrinterSetup");
  return okText;
}

TEST_F(Browser, PrintingToAPdfFileWorksEveryTime) {
  ASSERT_EQ(std::system("command -v pdftotext >/dev/null"), 0) << "needs poppler-utils";
  StandardSDIWindow window;
  window.DoOpenFile(writeTable(root.path() / "towns.dbf").string());
  window.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));

  // Without a printer or a file, Print says so.
  {
    test::BoxRecorder boxes;
    window.Dispatch("FilePrint");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Print");
    EXPECT_NE(boxes.boxes()[0].text.find("No printer"), std::string::npos);
  }

  // Print Setup chooses the PDF file; its button says OK, not Print.
  const fs::path pdf = root.path() / "towns.pdf";
  EXPECT_EQ(choosePdf(window, pdf), "OK");
  EXPECT_FALSE(fs::exists(pdf));  // set-up prints nothing

  test::BoxRecorder boxes;
  for (int round = 0; round < 2; ++round) {
    fs::remove(pdf);
    window.Dispatch("FilePrint");
    ASSERT_TRUE(fs::exists(pdf)) << round;
    const std::string text = pdfText(pdf);  // "fi" may come as a ligature
    EXPECT_NE(text.find("TOWN Spring"), std::string::npos) << round << ": " << text;
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// Logical fields and numbers of 18 digits as another program stored them: each view, and the
// page printed from it, shows what the record holds, and a logical value typed in shows as
// it is then stored.
TEST_F(Browser, LogicalValuesAndLongNumbersShowAsStored) {
  ASSERT_EQ(std::system("command -v pdftotext >/dev/null"), 0) << "needs poppler-utils";
  const std::string file = (root.path() / "flags.dbf").string();
  db::DbServer::DBCreate(file, {{"PAID", 'L', 1, 0}, {"AMOUNT", 'N', 18, 0}, {"RATE", 'N', 8, 3}});
  struct Row {
    char paid;
    const char* amount;  // as the other program wrote the field
    const char* rate;
    const char* shownPaid;
    const char* shownAmount;
    const char* shownRate;
  };
  const Row rows[] = {
      {'T', "123456789012345678", "   1.250", "T", "123456789012345678", "1.250"},
      {'F', "-12345678901234567", "  -0.005", "F", "-12345678901234567", "-0.005"},
      {' ', "                 7", "        ", "", "7", "0.000"},
  };
  int headerSize = 0, recordSize = 0;
  {
    db::DbServer table(file, false);
    for (std::size_t i = 0; i < std::size(rows); ++i) table.Append();
    headerSize = table.HeaderSize();
    recordSize = table.RecSize();
  }
  {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      bytes.seekp(headerSize + static_cast<std::streamoff>(i) * recordSize + 1);
      bytes << rows[i].paid << rows[i].amount << rows[i].rate;
    }
  }
  StandardSDIWindow window;
  window.DoOpenFile(file);
  window.Size(760, 420);
  window.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
  test::BoxRecorder boxes;
  const fs::path pdf = root.path() / "flags.pdf";
  choosePdf(window, pdf);
  const auto printed = [&] {
    fs::remove(pdf);
    window.Dispatch("FilePrint");
    return pdfText(pdf);
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.amount);
    EXPECT_EQ(window.Form().FieldText(1), row.shownPaid);
    EXPECT_EQ(window.Form().FieldText(2), row.shownAmount);
    EXPECT_EQ(window.Form().FieldText(3), row.shownRate);
    EXPECT_NE(printed().find(row.shownAmount), std::string::npos);
    window.Server()->Skip(1);
  }
  window.Server()->GoTop();
  window.Dispatch("ViewTable");
  QApplication::processEvents();
  const gui::DataBrowser& table = window.Browser();
  ASSERT_EQ(table.RowCount(), 3);
  const std::string page = printed();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.CellText(i, 0), rows[i].shownPaid);
    EXPECT_EQ(table.CellText(i, 1), rows[i].shownAmount);
    EXPECT_EQ(table.CellText(i, 2), rows[i].shownRate);
    EXPECT_NE(page.find(rows[i].shownAmount), std::string::npos) << page;
  }

  // A logical value typed into the blank one shows as stored.
  window.Dispatch("ViewForm");
  window.Server()->GoTo(3);
  window.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
  for (const auto& [typed, shown] : {std::pair{"t", "T"}, std::pair{"n", "F"}}) {
    auto* edit = qobject_cast<QLineEdit*>(window.Form().FieldEdit(1));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(window.Form().FieldText(1), shown);
    EXPECT_EQ(static_cast<db::DbServer&>(*window.Server()).StoredText("PAID"), shown);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
