#pragma once
// The context menus of the FTP client's two lists: LBMenu on the local list, FBMenu on the
// remote one. Each is one popup whose items call the window's method of their name.

#include <QMenu>

#include "platform/gui/menu.h"

namespace gui {
class Window;
}

namespace transfer {

class LBMenu : public gui::Menu {
 public:
  LBMenu();
};

class FBMenu : public gui::Menu {
 public:
  FBMenu();
};

// A Qt menu of the popup's items; choosing an item runs target's command of its name from
// the event loop, after the menu's handler has returned (the menu may be deleted meanwhile).
QMenu* buildPopup(const gui::Menu& menu, gui::Window& target, QWidget* parent);

}  // namespace transfer
