#pragma once
// Menus from templates, with the tool bar and the accelerator table that come with them.
// A window installs a menu (DataWindow::Menu); each command then calls the window's
// Dispatch with the item's name.

#include <QPointer>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/resource.h"

class QIcon;

namespace gui {

// Shortcut keys by command id: keys as Qt spells them ("Ctrl+O", "Shift+F2").
class Accelerator {
 public:
  struct Key {
    std::string keys;
    int commandId = 0;
  };
  explicit Accelerator(std::vector<Key> keys) : keys_(std::move(keys)) {}
  virtual ~Accelerator() = default;
  const std::vector<Key>& Keys() const { return keys_; }

 private:
  std::vector<Key> keys_;
};

// A tool bar whose buttons send commands by id. Images are numbers of the standard tool-bar
// image set; a button with command id 0 is a separator.
class ToolBar {
 public:
  ToolBar();
  ~ToolBar();
  ToolBar(const ToolBar&) = delete;
  ToolBar& operator=(const ToolBar&) = delete;

  void AppendItem(int image, int commandId, std::string toolTip = {});
  void AppendSeparator() { AppendItem(0, 0); }
  void Flat(bool on);
  // Pressed state of the button of that command (the button becomes a toggle).
  void PressItem(int commandId, bool pressed = true);
  bool IsPressed(int commandId) const;

  QToolBar* toolBar() const { return bar_; }
  // The picture of a standard image number.
  static QIcon StandardImage(int image);

 private:
  QPointer<QToolBar> bar_;
};

class Menu {
 public:
  explicit Menu(std::vector<MenuEntry> entries) : entries_(std::move(entries)) {}
  virtual ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  const std::vector<MenuEntry>& Entries() const { return entries_; }
  // The command or drop-down menu of that id, or null.
  const MenuEntry* FindItem(int id) const;

  void ToolBar(std::unique_ptr<gui::ToolBar> toolBar) { toolBar_ = std::move(toolBar); }
  gui::ToolBar* ToolBar() const { return toolBar_.get(); }
  void Accelerator(std::unique_ptr<gui::Accelerator> table) { accelerator_ = std::move(table); }
  gui::Accelerator* Accelerator() const { return accelerator_.get(); }

 private:
  std::vector<MenuEntry> entries_;
  std::unique_ptr<gui::ToolBar> toolBar_;
  std::unique_ptr<gui::Accelerator> accelerator_;
};

}  // namespace gui
