// Drags a file as a Qt file manager does (QDrag with QMimeData::setUrls), with the real
// pointer: the X server's test extension presses the button on the probe's own window, moves
// the pointer to a point of the screen and lets go there once the window under it has taken
// the drag (or after a bound). Says on its output how the drag ended: "dropped copy" (or move,
// link), "dropped ignore" when nothing took it.
//
//   qt_drag_probe X Y FILE [ACTIONS]
//
// ACTIONS, the actions the source allows, the default one first: "copy" (the default),
// "move,copy,link" and the like.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <iostream>
#include <map>

namespace {

constexpr int kSteps = 12;   // pointer moves on the way to the point
constexpr int kStepMs = 40;  // between two moves
constexpr int kAcceptBoundMs = 10000;
constexpr int kGiveUpMs = 30000;  // the whole drag

// The real pointer, moved and pressed through the X server's test extension.
class Pointer {
 public:
  Pointer() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~Pointer() { xcb_disconnect(connection_); }
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;

  void moveTo(QPoint at) { fake(XCB_MOTION_NOTIFY, 0, at); }
  void press() { fake(XCB_BUTTON_PRESS, 1); }
  void release() { fake(XCB_BUTTON_RELEASE, 1); }

 private:
  void fake(uint8_t type, uint8_t detail, QPoint at = {}) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_,
                        static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), 0);
    xcb_flush(connection_);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
};

Qt::DropAction actionNamed(const QString& name) {
  static const std::map<QString, Qt::DropAction> actions{
      {"copy", Qt::CopyAction}, {"move", Qt::MoveAction}, {"link", Qt::LinkAction}};
  const auto it = actions.find(name);
  return it == actions.end() ? Qt::IgnoreAction : it->second;
}

const char* nameOf(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "ignore";
  }
}

class Source : public QWidget {
 public:
  Source(QPoint target, QString file, QStringList actions)
      : target_(target), file_(std::move(file)), actions_(std::move(actions)) {
    setWindowTitle("drag source");
    resize(120, 80);
  }

  // Presses the button on the window once it shows.
  void start() {
    QTimer::singleShot(kStepMs, this, [this] {
      if (!windowHandle()->isExposed()) return start();
      pointer_.moveTo(mapToGlobal(rect().center()));
      pointer_.press();
    });
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (dragging_) return;
    dragging_ = true;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file_)});
    drag->setMimeData(mime);
    Qt::DropActions allowed;
    for (const QString& name : actions_) allowed |= actionNamed(name);
    QObject::connect(drag, &QDrag::actionChanged, this,
                     [this](Qt::DropAction action) { taken_ = action != Qt::IgnoreAction; });
    walk(mapToGlobal(rect().center()), 1);
    const Qt::DropAction result = drag->exec(allowed, actionNamed(actions_.front()));
    std::cout << "dropped " << nameOf(result) << std::endl;
    // Ends at once, as a program may once its drag is done.
    QTimer::singleShot(0, qApp, &QApplication::quit);
  }

 private:
  // Moves the pointer step by step to the target, then lets go once the drag is taken.
  void walk(QPoint from, int step) {
    QTimer::singleShot(kStepMs, this, [this, from, step] {
      if (step <= kSteps) {
        pointer_.moveTo(from + (target_ - from) * step / kSteps);
        walk(from, step + 1);
        return;
      }
      waited_.start();
      releaseWhenTaken();
    });
  }
  void releaseWhenTaken() {
    if (taken_ || waited_.elapsed() > kAcceptBoundMs) {
      pointer_.release();
      return;
    }
    // The target answers each position: nudge the pointer so that it is asked again.
    pointer_.moveTo(target_ + QPoint(nudge_ ^= 1, 0));
    QTimer::singleShot(kStepMs, this, [this] { releaseWhenTaken(); });
  }

  QPoint target_;
  QString file_;
  QStringList actions_;
  Pointer pointer_;
  bool dragging_ = false;
  bool taken_ = false;
  int nudge_ = 0;
  QElapsedTimer waited_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 4) {
    std::cerr << "usage: qt_drag_probe X Y FILE [ACTIONS]\n";
    return 2;
  }
  const QPoint target(std::atoi(argv[1]), std::atoi(argv[2]));
  const QStringList actions = QString(argc > 4 ? argv[4] : "copy").split(',');
  Source source(target, QString::fromLocal8Bit(argv[3]), actions);
  // In the corner of the screen farthest from the point.
  const QRect screen = app.primaryScreen()->availableGeometry();
  const QSize frame = source.size() + QSize(20, 40);
  source.move(target.x() < screen.center().x() ? screen.right() - frame.width() : screen.left(),
              target.y() < screen.center().y() ? screen.bottom() - frame.height() : screen.top());
  source.show();
  source.start();
  QTimer::singleShot(kGiveUpMs, &app, [] {
    std::cout << "no drag" << std::endl;
    QApplication::exit(1);
  });
  return app.exec();
}
