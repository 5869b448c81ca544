/*
 * Holds menu templates along with their tool bar and accelerator table, and builds the tool bar on
 * a QToolBar. Each tool button's action keeps its command id in its data, and the press, state and
 * lookup methods find the button through that id. Tool images come from the desktop's icon theme,
 * then from pictures painted here, then from the style.
 */
#include "platform/gui/menu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "platform/gui/text.h"
#include "platform/gui/tool_pictures.h"

namespace gui {
namespace {

const MenuEntry* findIn(const std::vector<MenuEntry>& entries, int id) {
  for (const MenuEntry& entry : entries) {
    // An entry is matched before its items, so a drop-down menu wins over a command with the same
    // id inside it; separators are never returned.
    if (entry.id == id && !entry.isSeparator()) return &entry;
    if (const MenuEntry* inner = findIn(entry.items, id)) return inner;
  }
  return nullptr;
}

QAction* actionOf(QToolBar* bar, int commandId) {
  for (QAction* action : bar->actions())
    if (action->data().toInt() == commandId && !action->isSeparator()) return action;
  return nullptr;
}

}  // namespace

ToolBar::ToolBar() : bar_(new QToolBar) {
  bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar_->setMovable(false);
}

ToolBar::~ToolBar() {
  // bar_ is a QPointer, so it is null if the bar was already destroyed elsewhere, and deleting
  // null does nothing.
  delete bar_.data();
}

void ToolBar::AppendItem(int image, int commandId, std::string toolTip) {
  // A command id of 0 gives a separator; the image is ignored then.
  if (commandId == 0) {
    bar_->addSeparator();
    return;
  }
  QAction* action = bar_->addAction(StandardImage(image), toQString(toolTip));
  action->setData(commandId);
  action->setToolTip(toQString(toolTip));
}

void ToolBar::Flat(bool on) {
  // Reaches only the buttons that exist now; buttons added later keep the default look.
  for (QToolButton* button : bar_->findChildren<QToolButton*>()) button->setAutoRaise(on);
}

void ToolBar::PressItem(int commandId, bool pressed) {
  if (QAction* action = actionOf(bar_, commandId)) {
    // The button becomes checkable on its first press; an id with no button is ignored.
    action->setCheckable(true);
    action->setChecked(pressed);
  }
}

bool ToolBar::IsPressed(int commandId) const {
  QAction* action = actionOf(bar_, commandId);
  // An id with no button reads as not pressed.
  return action && action->isChecked();
}

QIcon ToolBar::StandardImage(int image) {
  // The desktop's icon theme first (in full colour, else its symbolic form), then a picture
  // painted here, then the style's own.
  struct Picture {
    int image;
    const char* theme;
    QStyle::StandardPixmap fallback;
  };
  static const Picture pictures[] = {
      {2, "document-open", QStyle::SP_DialogOpenButton},
      {31, "edit-copy", QStyle::SP_TitleBarMenuButton},
      {101, "edit-cut", QStyle::SP_TitleBarMenuButton},
      {102, "edit-paste", QStyle::SP_TitleBarMenuButton},
      {120, "help-about", QStyle::SP_MessageBoxQuestion},
      {127, "go-previous", QStyle::SP_ArrowLeft},
      {128, "go-next", QStyle::SP_ArrowRight},
      {129, "go-first", QStyle::SP_MediaSkipBackward},
      {130, "go-last", QStyle::SP_MediaSkipForward},
      {131, "view-list-details", QStyle::SP_FileDialogDetailedView},
      {132, "view-form", QStyle::SP_TitleBarMenuButton},
  };
  for (const Picture& p : pictures) {
    if (p.image != image) continue;
    // The full-colour theme name is tried first, then its "-symbolic" form.
    for (QString name : {QString::fromLatin1(p.theme), QString::fromLatin1(p.theme) + "-symbolic"})
      if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    if (QIcon painted = paintedToolImage(image); !painted.isNull()) return painted;
    return QApplication::style()->standardIcon(p.fallback);
  }
  // An image number not in the table gets the style's generic icon.
  return QApplication::style()->standardIcon(QStyle::SP_TitleBarMenuButton);
}

Menu::~Menu() = default;

const MenuEntry* Menu::FindItem(int id) const {
  return findIn(entries_, id);
}

}  // namespace gui
