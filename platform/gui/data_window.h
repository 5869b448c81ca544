#pragma once
// A top-level window with a menu bar, tool bar, accelerators and status bar: the program's
// main window. An attached DataServer is shown in a form view (one record) or a browse view;
// the window's own operations (GoTop, SkipNext, Append, Delete, Cut, the help commands, ...)
// are reachable by name like any command, and trap their errors. Every command first stores
// what the form holds; the accelerators win over the keys of a focused field. The commands on
// the records (moves, Append, Delete) are off, in the menu, the tool bar and the keys, and do
// nothing while no table is open.

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/db/servers/data_server.h"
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
  // A note in italics at the left, wrapped to the bar's width, with itself as its tip, kept
  // until replaced; empty takes it away.
  void Note(const QString& text);
  QString Note() const;

  QStatusBar* statusBar() const { return bar_; }

 private:
  void tick();

  QPointer<QStatusBar> bar_;
  QPointer<QLabel> clock_;
  QPointer<QLabel> note_;
  QPointer<QTimer> timer_;
};

class DataBrowser;
class DataForm;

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

  enum class View { Form, Browse };
  // Attaches a server (null detaches) and shows it in the current view.
  void Use(std::shared_ptr<db::DataServer> server);
  const std::shared_ptr<db::DataServer>& Server() const { return server_; }
  // Whether a table is open in the window: a server is attached, and opened.
  bool HoldsTable() const;
  void ViewAs(View view);
  View CurrentView() const { return view_; }
  DataForm& Form() const { return *form_; }
  DataBrowser& Browser() const { return *browser_; }

  // Stores the form's pending edit, then runs the command; the command is dropped when the
  // user aborts at the store's error box.
  bool Dispatch(std::string_view name) override;
  // Runs the installed menu's command of that id by its name. False when there is none.
  bool DispatchCommand(int id);
  // The menu bar's action of a command id, or null (for tests and tool-bar state).
  QAction* CommandAction(int id) const;

 protected:
  // A close first stores what the form holds: a text refused, or an error aborted, keeps the
  // window open with its box seen. Under a modal box the close is not held up.
  bool QueryClose() override;

 private:
  class KeyWatcher;
  void buildMenuBar();
  void installAccelerators();
  void registerTableOperations();
  // The attached server where a table is open, else null.
  db::DataServer* table() const;
  // A command on the table's records: it does nothing while no table is open.
  void registerRecordCommand(const char* name, std::function<void(db::DataServer&)> act);
  // Turns the record commands on where a table is open, off where none is.
  void enableRecordCommands();

  gui::Menu* menu_ = nullptr;
  std::shared_ptr<db::DataServer> server_;
  std::unique_ptr<DataForm> form_;
  std::unique_ptr<DataBrowser> browser_;
  QPointer<QStackedWidget> views_;
  View view_ = View::Form;
  std::unique_ptr<gui::StatusBar> statusBar_;
  std::unordered_map<int, QAction*> actions_;
  std::vector<QPointer<QAction>> shortcuts_;
  std::vector<std::string> recordCommands_;
  std::unique_ptr<KeyWatcher> keyWatcher_;
};

}  // namespace gui
