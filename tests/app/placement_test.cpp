// Dialogs and boxes open over the window that opened them.

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "platform/gui/text_box.h"
#include "platform/ole/zip_control.h"
#include "tests/support/temp_root.h"

namespace {

// The visible top-level window other than the main window, as it stands.
QRect openedOver(const app::StandardSDIWindow& window, const std::function<void()>& open) {
  QRect placed;
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != window.widget() && w->isWindow() && !w->inherits("QMenu")) {
        placed = w->frameGeometry();
        w->close();
      }
  });
  open();
  QTest::qWait(100);
  return placed;
}

TEST(Placement, DialogsAndBoxesOpenCentredOverTheirOwner) {
  test::TempRoot root;
  ole::writeZipControlStorage(root.workDir());
  app::StandardSDIWindow window;
  window.GetDataPaths();
  window.widget()->move(150, 110);  // inside the 800 by 600 screen of the tests
  window.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
  const QPoint centre = window.widget()->frameGeometry().center();
  struct Case {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"about box", [&] { window.Dispatch("HelpAbout"); }},
      {"mail dialog", [&] { window.Dispatch("MailDlg"); }},
      {"back-up dialog", [&] { window.Dispatch("FileSend"); }},
      {"settings", [&] { window.Dispatch("FileSetup"); }},
      {"message box", [&] { gui::TextBox(&window, "Warning", "Text").Show(); }},
      {"box without owner", [&] { gui::TextBox(nullptr, "ERROR", "Text").Show(); }},
  };
  for (const Case& c : cases) {
    const QRect placed = openedOver(window, c.open);
    ASSERT_FALSE(placed.isNull()) << c.what;
    EXPECT_LE((placed.center() - centre).manhattanLength(), 40)
        << c.what << " at " << placed.x() << "," << placed.y();
  }
}

}  // namespace
