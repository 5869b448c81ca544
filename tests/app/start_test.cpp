// The start-up sequence: splash first, then the main window with its settings, the event loop
// until the main window closes; the splash closes by its one-shot timer.

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/pictures.h"
#include "app/start.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/secret.h"
#include "platform/rt/strings.h"
#include "tests/support/build_tree.h"
#include "tests/support/gui/box_clicker.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/temp_root.h"

namespace {

// Runs fn once the main window of Start is shown (and so its event loop is up).
void whenMainWindowShown(app::App& program, std::function<void()> fn) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, &program, fn] {
    if (!program.MainWindow() || !program.MainWindow()->IsVisible()) return;
    poll->stop();
    poll->deleteLater();
    fn();
  });
  poll->start(10);
}

TEST(Start, SplashThenMainWindowThenLoopUntilTheMainWindowCloses) {
  test::TempRoot root;
  root.write(root.workDir() / "Tax.Ini", "[Owner]\nTownName=Springfield\n");
  app::App program;
  app::gApp = nullptr;
  bool checked = false;
  QElapsedTimer clock;
  clock.start();
  whenMainWindowShown(program, [&] {
    app::StandardSDIWindow* main = program.MainWindow();
    app::SplashScreen* splash = program.Splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_GE(clock.elapsed(), 1000);  // the splash paused the start-up
    EXPECT_EQ(app::gApp, &program);
    EXPECT_EQ(main->Settings().TownName, "Springfield");
    EXPECT_TRUE(main->IsVisible());
    EXPECT_TRUE(splash->IsVisible());
    EXPECT_TRUE(splash->widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash->Caption(), "Zab Application");
    EXPECT_EQ(splash->SplashText().TextValue(), "Zab co., Inc. Application");
    EXPECT_TRUE(splash->SplashText().widget()->font().bold());
    // The splash closes by its timer, about three seconds after it showed.
    EXPECT_TRUE(QTest::qWaitFor([splash] { return !splash->IsVisible(); }, 120000));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_TRUE(main->IsVisible());
    checked = true;
    main->widget()->close();  // the close box ends the program as "Exit" does
  });
  program.Start();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(program.MainWindow()->IsVisible());
}

TEST(Start, ExitEndsTheEventLoop) {
  test::TempRoot root;
  app::App program;
  whenMainWindowShown(program, [&program] { program.MainWindow()->Dispatch("FileExit"); });
  program.Start();
  EXPECT_FALSE(program.MainWindow()->IsVisible());
  EXPECT_EQ(app::gApp, &program);
}

TEST(Start, SplashScreenLayout) {
  app::SplashScreen splash;
  splash.pause = std::chrono::milliseconds(0);
  splash.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.widget()));
  EXPECT_FALSE(splash.widget()->windowFlags() & Qt::WindowTitleHint);
  test::saveScreenshot(splash.widget(), "splash");
  splash.Timer();
  EXPECT_FALSE(splash.IsVisible());
}

// An error that no operation traps, answered with Abort, closes every open table before the
// program ends with the error's general code: the record change not yet committed is written,
// the header carries today's date and nobody holds the file any more.
TEST(Start, AnUntrappedErrorClosesTheTablesThenEndsWithItsGeneralCode) {
  test::TempRoot root;
  root.setEnv("QT_QPA_PLATFORM", "offscreen");
  const std::string name = "C:\\Taxes\\PEOPLE.DBF";
  std::filesystem::create_directories(root.drive('c') / "Taxes");
  db::DbServer::DBCreate(name, std::vector<db::FieldInfo>{{"NAME", 'C', 10, 0}});
  {
    db::DbServer table(name, false);
    ASSERT_TRUE(table.Append());
    table.FieldPut("NAME", rt::Value("ORIGINAL"));
  }
  {
    std::fstream header(root.drive('c') / "Taxes/PEOPLE.DBF",
                        std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(1);
    header.write("\x63\x01\x01", 3);  // last update 1 January 1999
  }

  QProcess probe;
  probe.start(QString::fromStdString(test::builtFile("tests/close_all_probe").string()),
              {QString::fromStdString(name)});
  ASSERT_TRUE(probe.waitForFinished(60000));
  const std::string said = probe.readAllStandardError().toStdString();
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << said;
  EXPECT_EQ(probe.exitCode(), rt::EG_DATATYPE) << said;

  db::DbServer table(name, false);  // exclusive
  ASSERT_TRUE(table.Used());
  EXPECT_EQ(rt::AllTrim(table.FieldGet("NAME").string()), "CHANGED");
  EXPECT_EQ(table.LastUpdate(), rt::Date::today());
  EXPECT_NE(test::readFile(root.workDir() / "ZQERROR.LOG").find("Error code: 33"),
            std::string::npos);
}

// The start-up "Password" box (a stored password the key file cannot open) stands before the
// main window shows, over no window of the program's: it carries the program's icon all the
// same, as the boxes over the main window do, and the exclamation sign as the other start-up
// boxes.
TEST(Start, TheStartUpPasswordBoxCarriesTheProgramsIconAndTheSign) {
  test::TempRoot root;
  root.write(root.workDir() / "Tax.Ini", "[Owner]\r\nPassWord=" + rt::protect("old") + "\r\n");
  std::filesystem::remove(root.path() / "secret.key");
  app::App program;
  app::StandardSDIWindow main;
  test::BoxClicker boxes;
  main.GetDataPaths();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Password");
  EXPECT_EQ(boxes.boxes()[0].sign, QMessageBox::Warning);
  const QImage shown = boxes.boxes()[0].icon.pixmap(32).toImage();
  EXPECT_FALSE(shown.isNull());
  EXPECT_EQ(shown, app::programIcon().pixmap(32).toImage());
}

}  // namespace
