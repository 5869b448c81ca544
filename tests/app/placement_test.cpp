// Dialogs and boxes open over the window that opened them.

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "platform/gui/text_box.h"
#include "platform/ole/zip_control.h"
#include "tests/support/temp_root.h"

namespace {

// The visible top-level window other than the main window, where it stands once it has been
// seen at two looks in a row (placed by then), however long the opening takes.
QRect openedOver(const app::StandardSDIWindow& window, const std::function<void()>& open) {
  QRect placed;
  QPointer<QWidget> seen;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != window.widget() && w->isWindow() && !w->inherits("QMenu"))
        shown = w;
    if (shown && shown == seen) {
      placed = shown->frameGeometry();
      look.stop();
      shown->close();
    }
    seen = shown;
  });
  look.start(50);
  open();
  (void)QTest::qWaitFor([&] { return !placed.isNull(); }, 120000);  // null: never shown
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
