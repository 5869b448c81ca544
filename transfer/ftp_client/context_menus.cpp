/*
 * Builds the fixed menu trees of the two lists, each with one popup of four items whose names are
 * commands the FTP window registers. buildPopup turns a tree into a Qt menu.
 */
#include "transfer/ftp_client/context_menus.h"

#include "platform/gui/text.h"
#include "platform/gui/window.h"

namespace transfer {
namespace {

// Fills a gui::MenuEntry field by field; items defaults to none, for a leaf entry.
gui::MenuEntry entry(int id, const char* name, const char* caption,
                     std::vector<gui::MenuEntry> items = {}) {
  gui::MenuEntry result;
  result.id = id;
  result.name = name;
  result.caption = caption;
  result.items = std::move(items);
  return result;
}

}  // namespace

LBMenu::LBMenu()
    : gui::Menu({entry(
          17897, "_x", "x",
          {entry(17898, "DeleteFile", "Delete File"), entry(17899, "FTPPutFile", "Send File"),
           entry(17900, "CreateDir", "Create Directory"),
           entry(17901, "RemoveDir", "Remove Directory")})}) {}

FBMenu::FBMenu()
    : gui::Menu({entry(
          17925, "_xx", "xx",
          {entry(17926, "FTPDeleteFile", "Delete File"), entry(17927, "FTPGetFile", "Receive File"),
           entry(17928, "FTPCreateDir", "Create Directory"),
           entry(17929, "FTPRemoveDir", "Remove Directory")})}) {}

// Only the items of each popup become actions, so the popup level adds no entry of its own. target
// is captured by reference and must outlive the menu.
QMenu* buildPopup(const gui::Menu& menu, gui::Window& target, QWidget* parent) {
  auto* qmenu = new QMenu(parent);
  for (const gui::MenuEntry& popup : menu.Entries())
    for (const gui::MenuEntry& item : popup.items) {
      QAction* action = qmenu->addAction(gui::toQString(item.caption));
      // The command runs once the menu's own handler has returned: a transfer processes
      // events, and the closed menu may be deleted then.
      QObject::connect(action, &QAction::triggered, qmenu, [&target, name = item.name] {
        // Queued on target's widget, so the command runs after the menu's handler has returned. It
        // does not run if that widget is destroyed first.
        QMetaObject::invokeMethod(
            target.widget(), [&target, name] { target.Dispatch(name); }, Qt::QueuedConnection);
      });
    }
  return qmenu;
}

}  // namespace transfer
