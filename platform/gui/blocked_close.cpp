/*
 * Catches the window manager's close request for a watched top-level widget while another window
 * is modal, which Qt would drop, and runs that widget's close callback from the event loop. One
 * native filter holds the atoms and the watch list: it is made on the first registration and
 * installed on the application for its life. Entries are only ever added, and those whose widget
 * has died are skipped. Without an X11 connection, registering does nothing.
 */
#include "platform/gui/blocked_close.h"

#include <xcb/xcb.h>

#include <qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gui {
namespace {

// Waits for the server's reply; a failed request gives XCB_ATOM_NONE, and freeing the null reply
// then does nothing.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// Sees the window manager's WM_DELETE_WINDOW before Qt, which drops it for a window that a
// modal box blocks.
class BlockedCloses : public QAbstractNativeEventFilter {
 public:
  explicit BlockedCloses(xcb_connection_t* connection)
      : protocols_(internAtom(connection, "WM_PROTOCOLS")),
        deleteWindow_(internAtom(connection, "WM_DELETE_WINDOW")) {}

  void watch(QWidget* widget, std::function<void()> close) {
    watched_.push_back({widget, std::move(close)});
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit flags an event sent by another client, as a window manager's close request is,
    // so it is masked off before the type is compared.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != protocols_ ||
        request->data.data32[0] != deleteWindow_)
      return false;
    QWindow* modal = QGuiApplication::modalWindow();
    for (const Watched& watched : watched_) {
      const QWidget* widget = watched.widget;
      if (!widget || !widget->windowHandle() || widget->internalWinId() != request->window)
        continue;
      // Windows that no modal box blocks are left to Qt. A blocked one's close runs on a zero
      // timer, outside the filter, and is dropped if the widget dies first; returning true keeps
      // the event from Qt.
      if (!modal || modal == widget->windowHandle()) return false;  // Qt passes it on
      QTimer::singleShot(0, widget, watched.close);
      return true;
    }
    return false;
  }

 private:
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
  struct Watched {
    QPointer<QWidget> widget;
    std::function<void()> close;
  };
  std::vector<Watched> watched_;
};

BlockedCloses* blockedCloses() {
  static BlockedCloses* filter = []() -> BlockedCloses* {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    auto* made = new BlockedCloses(x11->connection());  // lives as long as the application
    QCoreApplication::instance()->installNativeEventFilter(made);
    return made;
  }();
  return filter;
}

}  // namespace

void passBlockedCloses(QWidget* widget, std::function<void()> close) {
  if (BlockedCloses* filter = blockedCloses()) filter->watch(widget, std::move(close));
}

}  // namespace gui
