#pragma once
// Mouse pointers: a window's pointer, and a guard that shows the busy pointer over the whole
// program while a long operation runs.

#include <QCursor>

namespace gui {

enum PointerKind : int {
  PointerArrow = 0,
  PointerCrosshair = 1,
  PointerIBeam = 2,
  PointerIcon = 3,
  PointerSizing = 4,
  PointerHourglass = 5,  // the busy pointer
  PointerNotAllowed = 6,
};

class Pointer {
 public:
  Pointer() = default;  // the standard pointer
  explicit Pointer(int kind) : kind_(kind) {}
  int kind() const { return kind_; }
  QCursor cursor() const;

 private:
  int kind_ = PointerArrow;
};

// Shows the busy pointer until it goes out of scope.
class BusyPointer {
 public:
  BusyPointer();
  ~BusyPointer();
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace gui
