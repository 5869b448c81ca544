#pragma once
// A top-level window with a menu bar, tool bar, accelerators and status bar: the program's
// main window. The browser and form views of an attached table come with the data browser.

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gui/menu.h"
#include "platform/gui/window.h"

class QMainWindow;

namespace gui {

class StatusBar {
 public:
  explicit StatusBar(QStatusBar* bar);
  ~StatusBar();
  StatusBar(const StatusBar&) = delete;
  StatusBar& operator=(const StatusBar&) = delete;

  // Shows the time of day at the right, kept current.
  void DisplayTime(bool on = true);
  bool IsTimeDisplayed() const;
  std::string TimeText() const;  // what the clock shows now
  void SetText(const std::string& text);

  QStatusBar* statusBar() const { return bar_; }

 private:
  void tick();

  QPointer<QStatusBar> bar_;
  QPointer<QLabel> clock_;
  QPointer<QTimer> timer_;
};

class DataWindow : public Window {
 public:
  explicit DataWindow(Window* owner);
  ~DataWindow() override;

  QMainWindow* mainWindow() const;

  // Installs a menu (not owned) with its tool bar and accelerators, in place of the last one.
  void Menu(gui::Menu* menu);
  gui::Menu* Menu() const { return menu_; }

  void EnableStatusBar(bool on = true);
  gui::StatusBar* StatusBar() const { return statusBar_.get(); }

  // Runs the installed menu's command of that id by its name. False when there is none.
  bool DispatchCommand(int id);
  // The menu bar's action of a command id, or null (for tests and tool-bar state).
  QAction* CommandAction(int id) const;

 private:
  void buildMenuBar();
  void installAccelerators();

  gui::Menu* menu_ = nullptr;
  std::unique_ptr<gui::StatusBar> statusBar_;
  std::unordered_map<int, QAction*> actions_;
  std::vector<QPointer<QAction>> shortcuts_;
};

}  // namespace gui
