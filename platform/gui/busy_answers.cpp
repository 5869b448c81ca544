/*
 * Installs an application-wide event filter for the life of a BusyAnswers. The filter swallows
 * input, shortcuts and drags, and turns window closes into requests. A close of the work's own
 * window only sets ownClosed. Any other window is remembered once and closed again on a zero timer
 * when the guard is destroyed. Answer pumps pending events and then reports whether to stop.
 */
#include "platform/gui/busy_answers.h"

#include <QApplication>
#include <QDropEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/gui/app.h"

namespace gui {

// Keeps user input and drops from every window, and holds the closes back.
class BusyAnswers::Guard : public QObject {
 public:
  Guard(QWidget* ending, QWidget* own) : ending_(ending), own_(own) {
    qApp->installEventFilter(this);
  }
  ~Guard() override {
    for (const QPointer<QWidget>& window : held_)
      if (window) QTimer::singleShot(0, window, [window] { window->close(); });
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->isInputEvent()) return true;
    switch (event->type()) {
      case QEvent::Shortcut:
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        static_cast<QDropEvent*>(event)->ignore();
        return true;
      case QEvent::Close: {
        auto* window = qobject_cast<QWidget*>(watched);
        // Closes of widgets that are not windows, and of the ending window, reach Qt unchanged.
        if (!window || !window->isWindow() || window == ending_) return false;
        if (window == own_)
          ownClosed = true;
        else if (std::find(held_.begin(), held_.end(), window) == held_.end())
          held_.push_back(window);
        event->ignore();
        return true;
      }
      default:
        return false;
    }
  }

  bool ownClosed = false;

 private:
  QPointer<QWidget> ending_;
  QPointer<QWidget> own_;
  std::vector<QPointer<QWidget>> held_;
};

BusyAnswers::BusyAnswers(QWidget* ending, QWidget* own)
    : guard_(std::make_unique<Guard>(ending, own)) {}

BusyAnswers::~BusyAnswers() = default;

bool BusyAnswers::Answer() {
  // Events are processed first, so a close or an endEventLoop that arrives during this call
  // already counts in the answer.
  QCoreApplication::processEvents();
  return programEnding() || OwnClosed();
}

bool BusyAnswers::OwnClosed() const {
  return guard_->ownClosed;
}

}  // namespace gui
