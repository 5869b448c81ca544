#pragma once
// The FTP client window against a real loopback FTP server, with the program's current folder
// in a temporary drive C: ("C:\Work"), driven through its controls offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "tests/support/ftp_server.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"
#include "transfer/ftp_client/ftp_win.h"

namespace test {

namespace fs = std::filesystem;

class FtpWinFixture : public ::testing::Test {
 protected:
  FtpWinFixture() : previous_(fs::current_path()) {
    fs::create_directories(work());
    fs::current_path(work());
  }
  ~FtpWinFixture() override { fs::current_path(previous_); }

  fs::path work() const { return root.drive('c') / "Work"; }
  fs::path remote(const std::string& name) const { return server->root() / name; }
  std::string serverText() const { return server->host() + ":" + std::to_string(server->port()); }

  // A window shown (not modal, so the test goes on).
  std::unique_ptr<transfer::FtpWin> open() {
    auto win = std::make_unique<transfer::FtpWin>(nullptr);
    win->widget()->show();
    return win;
  }
  // Types the account and clicks "Connect".
  void connect(transfer::FtpWin& win, const std::string& password) {
    win.oDCFTPServer->TextValue(serverText());
    win.oDCFTPUser->TextValue(server->user());
    win.oDCFTPPassword->TextValue(password);
    click(win.oCCFTPConnect);
  }
  static void click(gui::Control* button) { QTest::mouseClick(button->widget(), Qt::LeftButton); }
  // The whole names of a list's rows, in the order shown.
  static std::vector<std::string> rows(const transfer::MyListView& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      names.push_back(std::get<std::string>(transfer::MyListView::Value(*list.topLevelItem(i), 0)));
    return names;
  }
  static QTreeWidgetItem* find(transfer::MyListView& list, const std::string& name) {
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      if (std::get<std::string>(transfer::MyListView::Value(*list.topLevelItem(i), 0)) == name)
        return list.topLevelItem(i);
    ADD_FAILURE() << "no row " << name;
    return nullptr;
  }
  // Clicks a row, as the user picks it.
  static void select(transfer::MyListView& list, QTreeWidgetItem* item) {
    if (!item) return;
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
  }
  static void select(transfer::MyListView& list, const std::string& name) {
    select(list, find(list, name));
  }
  static void doubleClick(transfer::MyListView& list, QTreeWidgetItem* item) {
    select(list, item);
    if (item)
      QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
  }
  static void doubleClick(transfer::MyListView& list, const std::string& name) {
    doubleClick(list, find(list, name));
  }
  // Runs a command of a list's context menu as the user does: a right click on the selected
  // row shows the popup, the item is picked with the mouse, and the command runs to its end.
  static void menu(transfer::MyListView& list, const char* caption) {
    QTreeWidgetItem* item = list.currentItem();
    const QPoint at = item ? list.visualItemRect(item).center() : QPoint(5, 5);
    QWidget* top = list.window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, list.viewport()->mapTo(top, at));
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return ADD_FAILURE() << "no popup";
    QAction* chosen = nullptr;
    for (QAction* action : popup->actions())
      if (action->text() == caption) chosen = action;
    if (!chosen) return ADD_FAILURE() << "no item " << caption;
    const QPoint center = popup->actionGeometry(chosen).center();
    QTest::mouseMove(popup, center);
    QTest::mouseClick(popup, Qt::LeftButton, {}, center);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
  // Answers the next new-folder dialog: the step gets its edit and its OK and Cancel buttons.
  // Waits for the dialog through the passes of the event loop that come before it opens.
  static void answerDialog(
      std::function<void(QLineEdit&, QPushButton& ok, QPushButton& cancel)> step,
      int passes = 1000) {
    QTimer::singleShot(0, [step, passes] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || dialog->windowTitle() != "ZQ FTP Sample") {
        if (passes == 0) return ADD_FAILURE() << "no new-folder dialog";
        return answerDialog(step, passes - 1);
      }
      auto buttons = dialog->findChildren<QPushButton*>();
      QPushButton *ok = nullptr, *cancel = nullptr;
      for (QPushButton* b : buttons) (b->text() == "OK" ? ok : cancel) = b;
      step(*dialog->findChild<QLineEdit*>(), *ok, *cancel);
    });
  }

  TempRoot root;
  std::unique_ptr<FtpServer> server = std::make_unique<FtpServer>();
  test::BoxRecorder boxes;

 private:
  fs::path previous_;
};

}  // namespace test
