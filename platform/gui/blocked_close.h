#pragma once
// A close that the window manager asks of a window while a modal box blocks it, which Qt drops
// unseen: a watched window gets it all the same.

#include <functional>

class QWidget;

namespace gui {

// Runs `close` for each close the window manager asks of `widget` (a top-level window) while a
// modal box blocks it, while the widget lives. On X11; elsewhere nothing is dropped to pass on.
void passBlockedCloses(QWidget* widget, std::function<void()> close);

}  // namespace gui
