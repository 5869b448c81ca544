/*
 * Maps the program's pointer kinds to Qt cursors, and holds an application-wide wait cursor for a
 * BusyPointer's lifetime.
 */
#include "platform/gui/pointer.h"

#include <QGuiApplication>

namespace gui {

QCursor Pointer::cursor() const {
  switch (kind_) {
    case PointerCrosshair:
      return Qt::CrossCursor;
    case PointerIBeam:
      return Qt::IBeamCursor;
    case PointerSizing:
      return Qt::SizeAllCursor;
    case PointerHourglass:
      return Qt::WaitCursor;
    case PointerNotAllowed:
      return Qt::ForbiddenCursor;
    // PointerArrow, PointerIcon and any unknown number fall back to the arrow.
    default:
      return Qt::ArrowCursor;
  }
}

BusyPointer::BusyPointer() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyPointer::~BusyPointer() {
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace gui
