#include "platform/gui/window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "platform/gui/app.h"
#include "platform/gui/blocked_close.h"
#include "platform/gui/dropped_files.h"
#include "platform/gui/error_box.h"
#include "platform/gui/text.h"

namespace gui {
namespace {

using FactoryMap = std::unordered_map<std::string, DialogFactory, rt::CaseInsensitiveHash,
                                      rt::CaseInsensitiveEqual>;
FactoryMap& factories() {
  static FactoryMap map;
  return map;
}

std::vector<std::string> localFiles(const QMimeData* mime) {
  std::vector<std::string> files;
  for (const QString& file : droppedFiles(mime)) files.push_back(programPath(file));
  return files;
}

// How a drop of files is taken: as a copy, or else as a link; never as a move, which would
// have the source remove the file the window opens where it lies.
std::optional<Qt::DropAction> takenAs(Qt::DropActions possible) {
  for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction})
    if (possible.testFlag(action)) return action;
  return std::nullopt;
}

}  // namespace

void placeOver(QWidget* window, const QWidget* owner) {
  const QWidget* over = owner ? owner->window() : nullptr;
  if (!over || !over->isVisible()) return;
  const QSize size = window->frameGeometry().size();
  QPoint topLeft = over->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
  if (const QScreen* screen = over->screen()) {
    const QRect area = screen->availableGeometry();
    topLeft.setX(
        std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
  }
  window->move(topLeft);
}

void registerDialogClass(std::string name, DialogFactory factory) {
  factories()[std::move(name)] = std::move(factory);
}

const DialogFactory* findDialogClass(std::string_view name) {
  auto it = factories().find(name);
  return it == factories().end() ? nullptr : &it->second;
}

// Watches the widget for closes and resizes.
class Window::EventWatcher : public QObject {
 public:
  explicit EventWatcher(Window& window) : QObject(window.widget()), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_.widget()) return false;
    switch (event->type()) {
      case QEvent::Close:
        if (!window_.QueryClose() && !programEnding()) {
          event->ignore();
          return true;
        }
        // At once: a box that the close brings up (a field stored as the window hides) must
        // not hold the end up.
        if (window_.quitOnClose_) endEventLoop();
        // Runs after the widget has handled the close.
        QTimer::singleShot(0, this, [this] {
          if (!window_.widget()->isVisible()) window_.notifyClosed();
        });
        return false;
      case QEvent::Resize:
        window_.Resize();
        return false;
      default:
        return false;
    }
  }

 private:
  Window& window_;
};

// Files dragged onto the window, also onto a part of it that takes drops of its own (an edit
// would paste the names as text), are dropped on the window. The names are read once a drag,
// as it enters, and the drop takes those: a source may serve them no longer once it has let
// go (a program whose drag ends with it), and a drop that asks again would then open nothing.
class Window::DropRelay : public QObject {
 public:
  explicit DropRelay(Window& window) : QObject(window.widget()), window_(window) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop)
      return false;
    auto* target = qobject_cast<QWidget*>(watched);
    QWidget* window = window_.widget();
    if (!target || (target != window && !window->isAncestorOf(target))) return false;
    if (type == QEvent::DragLeave) {
      dragged_.reset();
      return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    if (type == QEvent::DragEnter || !dragged_) dragged_ = localFiles(drop->mimeData());
    std::vector<std::string> files = *dragged_;
    if (type == QEvent::Drop) {
      dragged_.reset();
      // A source that named no files while dragging may name them now.
      if (files.empty()) files = localFiles(drop->mimeData());
    }
    if (files.empty()) return false;
    const std::optional<Qt::DropAction> action = takenAs(drop->possibleActions());
    if (!action) {  // nor is it text for a part of the window to take
      drop->ignore();
      return true;
    }
    drop->setDropAction(*action);
    drop->accept();
    if (type == QEvent::Drop) window_.Drop(files);
    return true;
  }

 private:
  Window& window_;
  std::optional<std::vector<std::string>> dragged_;  // the names of the drag under way
};

Window::Window(Window* owner, QWidget* widget) : owner_(owner), widget_(widget) {
  ensureApplication();
  widget_->installEventFilter(new EventWatcher(*this));
  if (auto* dialog = qobject_cast<QDialog*>(widget_.data()))
    QObject::connect(dialog, &QDialog::finished, widget_, [this] { notifyClosed(); });
}

Window::~Window() {
  destroyAdopted();
  delete widget_.data();
}

std::string Window::Caption() const {
  return fromQString(widget_->windowTitle());
}

void Window::Caption(std::string_view caption) {
  widget_->setWindowTitle(toQString(caption));
}

void Window::Show(int showState) {
  if (programEnding()) return;
  closing_ = false;
  switch (showState) {
    case ShowHidden:
      widget_->hide();
      break;
    case ShowMinimized:
      widget_->showMinimized();
      break;
    case ShowMaximized:
      widget_->showMaximized();
      break;
    default:
      widget_->show();
      break;
  }
}

void Window::Hide() {
  widget_->hide();
}

bool Window::IsVisible() const {
  return widget_->isVisible();
}

void Window::EndWindow() {
  widget_->close();
  notifyClosed();
}

void Window::QuitOnClose(bool on) {
  quitOnClose_ = on;
  // Under a modal box the program ends at once: the box's loop ends with it.
  if (on)
    passBlockedCloses(widget_, [this] {
      endEventLoop();
      widget_->close();
    });
}

void Window::notifyClosed() {
  if (closing_) return;
  closing_ = true;
  widget_->hide();
  Closed();
  if (quitOnClose_) endEventLoop();
  if (owner_) owner_->releaseAdopted(this);
}

void Window::releaseAdopted(Window* child) {
  QTimer::singleShot(0, widget_, [this, child] {
    auto it = std::find_if(adopted_.begin(), adopted_.end(),
                           [child](const auto& w) { return w.get() == child; });
    if (it != adopted_.end() && (*it)->closing_) adopted_.erase(it);
  });
}

void Window::Size(int width, int height) {
  widget_->resize(width, height);
}

void Window::Icon(const QIcon& icon) {
  widget_->setWindowIcon(icon);
}

void Window::SetPointer(const Pointer& pointer) {
  widget_->setCursor(pointer.cursor());
}

void Window::SetTopmost(bool on) {
  bool visible = widget_->isVisible();
  widget_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (visible) widget_->show();  // changing the flags hides the window
}

void Window::SetFocus() {
  widget_->setFocus();
}

void Window::RegisterTimer(int seconds, bool oneShot) {
  if (!timer_) {
    timer_ = new QTimer(widget_);
    QObject::connect(timer_, &QTimer::timeout, widget_, [this] { Timer(); });
  }
  timer_->stop();
  if (seconds <= 0) return;
  timer_->setSingleShot(oneShot);
  timer_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5% early
  timer_->start(seconds * 1000);
}

void Window::EnableDragDropClient(bool on) {
  widget_->setAcceptDrops(on);
  if (on && !dropRelay_) dropRelay_ = new DropRelay(*this);
  if (!on) delete dropRelay_.data();
}

bool Window::Dispatch(std::string_view name) {
  if (auto it = methods_.find(name); it != methods_.end()) {
    Method method = it->second;  // the method may register or close windows
    if (method.trapsErrors)
      trapped(method.run);
    else
      handleErrors(method.run);
    return true;
  }
  if (const DialogFactory* factory = findDialogClass(name)) {
    Adopt((*factory)(*this))->Show();
    return true;
  }
  return false;
}

void Window::RegisterMethod(std::string name, std::function<void()> method, bool trapsErrors) {
  methods_[std::move(name)] = {std::move(method), trapsErrors};
}

}  // namespace gui
