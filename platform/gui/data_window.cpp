/*
 * Builds the program's main window around a QMainWindow. A stacked widget holds a DataForm and a
 * DataBrowser that share one server. The installed Menu becomes a menu bar, tool-bar handlers and
 * window-wide shortcut actions, and all of them end in DispatchCommand, which looks up the entry's
 * name and calls Dispatch. Dispatch first has the form store its pending edits. The record
 * commands are registered by name, checked with table() when they run, and enabled by
 * enableRecordCommands, which must run again whenever Use or Menu changes the server or the
 * actions.
 */
#include "platform/gui/data_window.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "platform/db/servers/db_server.h"
#include "platform/gui/app.h"
#include "platform/gui/data_browser.h"
#include "platform/gui/data_form.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/switches.h"
#include "platform/rt/symbol.h"

namespace gui {

StatusBar::StatusBar(QStatusBar* bar) : bar_(bar) {}

StatusBar::~StatusBar() = default;

// Turning off stops the timer and hides the label but keeps both for a later call. The first
// turn-on creates them with the bar as parent, and tick runs at once so the clock never shows
// empty for its first second.
void StatusBar::DisplayTime(bool on) {
  if (!on) {
    if (timer_) timer_->stop();
    if (clock_) clock_->hide();
    return;
  }
  if (!clock_) {
    clock_ = new QLabel(bar_);
    clock_->setAlignment(Qt::AlignCenter);
    // The sample text plus 8 pixels sets a fixed minimum width, so the label and the note beside
    // it do not shift as the digits change.
    clock_->setMinimumWidth(clock_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 PM")) +
                            8);
    bar_->addPermanentWidget(clock_);
    timer_ = new QTimer(bar_);
    QObject::connect(timer_, &QTimer::timeout, bar_, [this] { tick(); });
  }
  tick();
  clock_->show();
  timer_->start(1000);
}

bool StatusBar::IsTimeDisplayed() const {
  // False after DisplayTime(false) even though the label still exists, because the timer was
  // stopped.
  return clock_ && timer_ && timer_->isActive();
}

std::string StatusBar::TimeText() const {
  return clock_ ? fromQString(clock_->text()) : "";
}

void StatusBar::Note(const QString& text) {
  // The label is made on the first call and added with stretch 1, so it takes the room left of the
  // permanent clock. An empty text hides it and keeps it.
  if (!note_) {
    note_ = new QLabel(bar_);
    note_->setFont(unshownNameFont(note_->font()));
    note_->setWordWrap(true);  // whole at any width of the window
    bar_->addWidget(note_, 1);
  }
  note_->setText(text);
  note_->setToolTip(text);
  note_->setVisible(!text.isEmpty());
}

QString StatusBar::Note() const {
  return note_ ? note_->text() : QString();
}

// Assumes clock_ exists; it is only reached after DisplayTime has created the label and timer.
void StatusBar::tick() {
  clock_->setText(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
}

namespace {
QMainWindow* newMainWindow() {
  ensureApplication();
  return new QMainWindow;
}

bool isClipboardCommand(const std::string& name) {
  // Compared case-insensitively. KeyWatcher leaves these keys to the focused field.
  return rt::iequals(name, "Cut") || rt::iequals(name, "Copy") || rt::iequals(name, "Paste");
}

// A multi-line field (a memo) keeps the keys that move to the start or end of its text, so
// the user's typing stays in the record it was meant for.
bool movesWithinText(const QWidget* target, const QKeyEvent& key) {
  // Only a multi-line edit keeps these keys; in a one-line edit the same keys go to the window's
  // accelerators.
  if (!qobject_cast<const QPlainTextEdit*>(target)) return false;
  for (auto move : {QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
                    QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument})
    if (key.matches(move)) return true;
  return false;
}
}  // namespace

// A field that has the focus would take keys such as Ctrl+Home for itself; the window's
// accelerators win (the clipboard keys do the same in the field as the command would).
class DataWindow::KeyWatcher : public QObject {
 public:
  // The filter sits on the whole application, so it sees every widget's events, other windows
  // included; the isAncestorOf check keeps it to this window.
  explicit KeyWatcher(DataWindow& window) : window_(window) { qApp->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends ShortcutOverride to the focused widget before it looks for shortcuts; if the widget
    // accepts it, the widget keeps the key.
    if (event->type() != QEvent::ShortcutOverride || !window_.menu_ ||
        !window_.menu_->Accelerator())
      return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || !window_.widget()->isAncestorOf(target)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (movesWithinText(target, *key)) return false;
    // Compared as whole key combinations with modifiers. Each accelerator's text is parsed again
    // on every key press.
    const QKeySequence pressed(key->keyCombination());
    for (const auto& key : window_.menu_->Accelerator()->Keys()) {
      const MenuEntry* entry = window_.menu_->FindItem(key.commandId);
      if (QKeySequence(QString::fromStdString(key.keys)) == pressed && entry &&
          !isClipboardCommand(entry->name)) {
        // Returning true with the event left unaccepted stops the field from claiming the key, so
        // Qt goes on to the window's shortcut action. For example, Ctrl+Home bound to GoTop moves
        // the record instead of the cursor.
        event->ignore();  // the field does not override the shortcut
        return true;
      }
    }
    return false;
  }

 private:
  DataWindow& window_;
};

DataWindow::DataWindow(Window* owner)
    : Window(owner, newMainWindow()),
      form_(std::make_unique<DataForm>()),
      browser_(std::make_unique<DataBrowser>()),
      views_(new QStackedWidget),
      keyWatcher_(std::make_unique<KeyWatcher>(*this)) {
  // Both views stay in the stack for the window's life; ViewAs only switches which one is shown.
  views_->addWidget(form_->widget());
  views_->addWidget(browser_->widget());
  mainWindow()->setCentralWidget(views_);
  // The named operations exist before any menu is installed, so a menu entry can reach them from
  // the start.
  registerTableOperations();
}

DataWindow::~DataWindow() {
  // The views let go of the server before the widgets go.
  form_->Use(nullptr);
  browser_->Use(nullptr);
}

void DataWindow::Use(std::shared_ptr<db::DataServer> server) {
  // Both views get the same shared server. enableRecordCommands follows because HoldsTable may now
  // give a different answer.
  server_ = std::move(server);
  form_->Use(server_);
  browser_->Use(server_);
  enableRecordCommands();
}

bool DataWindow::HoldsTable() const {
  // A server that is not a DbServer counts as open whenever one is attached; a DbServer counts
  // only while Used() is true.
  const auto* table = dynamic_cast<const db::DbServer*>(server_.get());
  return server_ && (!table || table->Used());
}

db::DataServer* DataWindow::table() const {
  return HoldsTable() ? server_.get() : nullptr;
}

void DataWindow::enableRecordCommands() {
  const bool on = HoldsTable();
  const auto enable = [&](QAction* action) {
    // An action is linked to its command through the id kept in its data(). An action whose id has
    // no menu entry, or whose name is not a record command, keeps its state.
    const MenuEntry* entry = menu_ ? menu_->FindItem(action->data().toInt()) : nullptr;
    if (entry && std::ranges::any_of(recordCommands_, [&](const std::string& name) {
          return rt::iequals(name, entry->name);
        }))
      action->setEnabled(on);
  };
  // Covers the menu bar, the accelerator actions (skipping any already deleted) and the tool bar.
  // With no table open, GoTop's menu item, key and button are all off.
  for (const auto& [id, action] : actions_) enable(action);
  for (const auto& action : shortcuts_)
    if (action) enable(action);
  if (menu_ && menu_->ToolBar())
    for (QAction* action : menu_->ToolBar()->toolBar()->actions()) enable(action);
}

void DataWindow::ViewAs(View view) {
  view_ = view;
  views_->setCurrentWidget(view == View::Form ? form_->widget()
                                              : static_cast<QWidget*>(browser_->widget()));
}

void DataWindow::registerRecordCommand(const char* name, std::function<void(db::DataServer&)> act) {
  recordCommands_.emplace_back(name);
  RegisterMethod(
      name,
      [this, act = std::move(act)] {
        // Checked at run time as well, because a command called by name skips the disabled
        // actions.
        if (db::DataServer* records = table()) act(*records);
      },
      true);
}

void DataWindow::registerTableOperations() {
  const bool traps = true;
  registerRecordCommand("GoTop", [](db::DataServer& records) { records.GoTop(); });
  registerRecordCommand("GoBottom", [](db::DataServer& records) { records.GoBottom(); });
  registerRecordCommand("SkipNext", [](db::DataServer& records) {
    // At end of file SkipNext does nothing. SkipPrevious has no such guard.
    if (!records.EoF()) records.Skip(1);
  });
  registerRecordCommand("SkipPrevious", [](db::DataServer& records) { records.Skip(-1); });
  // The new record is written and let go at once, as a change the form stores is; the
  // form's edits lock it again, each for its own write.
  registerRecordCommand("Append", [](db::DataServer& records) {
    // When Append fails, nothing is committed or unlocked. Only a DbServer is unlocked.
    if (!records.Append()) return;
    records.Commit();
    if (auto* table = dynamic_cast<db::DbServer*>(&records)) table->Unlock();
  });
  // Where deleted records are hidden, the deleted one goes out of both views: the window
  // stands on the next record, or on the last when it was the last.
  registerRecordCommand("Delete", [](db::DataServer& records) {
    // At end of file, or when Delete fails, nothing is committed.
    if (records.EoF() || !records.Delete()) return;
    records.Commit();
    if (!rt::SetDeleted()) return;
    records.Skip(1);
    // When the last record is deleted, Skip(1) reaches end of file and GoBottom moves back to the
    // last record still shown.
    if (records.EoF()) records.GoBottom();
  });
  // Clipboard commands act on the edit that has the focus.
  for (const char* name : {"Cut", "Copy", "Paste"}) {
    RegisterMethod(
        name,
        [name] {
          // The name is lowercased to a slot name such as "copy" and invoked on the focused
          // widget; a widget without that slot makes invokeMethod fail and nothing happens.
          if (QWidget* focus = QApplication::focusWidget())
            QMetaObject::invokeMethod(focus, QByteArray(name).toLower().constData());
        },
        traps);
  }
  // The program installs no help file.
  for (const char* name : {"HelpIndex", "HelpContext", "HelpUsingHelp"}) {
    RegisterMethod(
        name,
        [this] {
          TextBox(this, "Help", "No help file is installed.", BoxOk | BoxIconAsterisk).Show();
        },
        traps);
  }
}

bool DataWindow::Dispatch(std::string_view name) {
  // A failed store returns true: the command counts as handled and is neither run nor passed on.
  if (!form_->StorePending()) return true;
  return Window::Dispatch(name);
}

bool DataWindow::QueryClose() {
  // At program end, or while a modal widget is up, the window closes without storing, so no second
  // box appears over the first.
  if (programEnding() || QApplication::activeModalWidget()) return true;
  return form_->StorePending();
}

QMainWindow* DataWindow::mainWindow() const {
  return static_cast<QMainWindow*>(widget());
}

void DataWindow::Menu(gui::Menu* menu) {
  if (menu_ && menu_->ToolBar()) {
    // The old tool bar belongs to the old menu. It is taken off and unparented so the main window
    // does not delete it.
    QToolBar* old = menu_->ToolBar()->toolBar();
    mainWindow()->removeToolBar(old);
    old->setParent(nullptr);
  }
  menu_ = menu;
  buildMenuBar();
  installAccelerators();
  if (menu_ && menu_->ToolBar()) {
    QToolBar* bar = menu_->ToolBar()->toolBar();
    mainWindow()->addToolBar(bar);
    bar->show();
    // Disconnecting first keeps a tool bar that is installed again from dispatching each click
    // twice.
    QObject::disconnect(bar, &QToolBar::actionTriggered, widget(), nullptr);
    QObject::connect(bar, &QToolBar::actionTriggered, widget(),
                     [this](QAction* action) { DispatchCommand(action->data().toInt()); });
  }
  // Runs after the rebuild, because new actions start enabled.
  enableRecordCommands();
}

void DataWindow::buildMenuBar() {
  // The old actions die with the old menu bar when setMenuBar replaces it, so the map must not
  // keep them.
  actions_.clear();
  auto* bar = new QMenuBar;
  mainWindow()->setMenuBar(bar);  // deletes the last one
  if (!menu_) return;
  // The lambda takes itself as self so popups can nest to any depth; target is either the QMenuBar
  // or a QMenu.
  auto addEntries = [this](auto& self, auto* target,
                           const std::vector<MenuEntry>& entries) -> void {
    for (const MenuEntry& entry : entries) {
      if (entry.isSeparator()) {
        target->addSeparator();
      } else if (entry.isPopup()) {
        QMenu* popup = target->addMenu(toQString(entry.caption));
        self(self, popup, entry.items);
      } else {
        QAction* action = target->addAction(toQString(entry.caption));
        action->setStatusTip(toQString(entry.description));
        action->setData(entry.id);
        int id = entry.id;
        QObject::connect(action, &QAction::triggered, widget(),
                         [this, id] { DispatchCommand(id); });
        // Keyed by id: when two entries share an id, only the later one is kept.
        actions_[id] = action;
      }
    }
  };
  addEntries(addEntries, bar, menu_->Entries());
}

void DataWindow::installAccelerators() {
  // A QPointer whose action was already deleted gives null, and deleting null does nothing.
  for (auto& action : shortcuts_) delete action.data();
  shortcuts_.clear();
  if (!menu_ || !menu_->Accelerator()) return;
  for (const auto& key : menu_->Accelerator()->Keys()) {
    auto* action = new QAction(widget());
    action->setData(key.commandId);
    action->setShortcut(QKeySequence(QString::fromStdString(key.keys)));
    // The shortcut works whenever this main window is active, whichever of its widgets has the
    // focus.
    action->setShortcutContext(Qt::WindowShortcut);
    int id = key.commandId;
    QObject::connect(action, &QAction::triggered, widget(), [this, id] { DispatchCommand(id); });
    widget()->addAction(action);
    shortcuts_.emplace_back(action);
  }
}

void DataWindow::EnableStatusBar(bool on) {
  // The wrapper is created once. Turning it off only hides the bar, so the clock and note survive.
  if (!statusBar_) statusBar_ = std::make_unique<gui::StatusBar>(mainWindow()->statusBar());
  statusBar_->statusBar()->setVisible(on);
}

bool DataWindow::DispatchCommand(int id) {
  // An id with no entry in the installed menu, or no menu at all, gives false without storing the
  // form.
  const MenuEntry* entry = menu_ ? menu_->FindItem(id) : nullptr;
  return entry && Dispatch(entry->name);
}

QAction* DataWindow::CommandAction(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

}  // namespace gui
