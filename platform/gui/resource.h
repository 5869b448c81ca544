#pragma once
// Window resources declared as data: dialog templates with their controls, positions and sizes
// in dialog units, and menu templates.

#include <string>
#include <vector>

namespace gui {

enum class ControlKind {
  PushButton,
  FixedText,  // static text
  SingleLineEdit,
  MultiLineEdit,
  RichEdit,
  FixedIcon,     // static icon
  FixedPicture,  // static bitmap
  Frame,         // bordered frame that hosts a sub-window
  Custom,        // container of an outside control; hidden unless Visible
};

// Style bits of a control or dialog template.
enum Style : unsigned {
  Visible = 1u << 0,
  TabStop = 1u << 1,
  Border = 1u << 2,
  ReadOnly = 1u << 3,
  AutoHScroll = 1u << 4,
  AutoVScroll = 1u << 5,
  Password = 1u << 6,  // masked input
  MultiLine = 1u << 7,
  WordWrap = 1u << 8,
  NoPrefix = 1u << 9,  // "&" shown as it is
  StaticEdge = 1u << 10,
  SunkenEdge = 1u << 11,
  AlignCenter = 1u << 12,
  AlignRight = 1u << 13,
  DefaultButton = 1u << 14,
  HScroll = 1u << 15,
  VScroll = 1u << 16,
  WantReturn = 1u << 17,
  Disabled = 1u << 18,
  // Dialog styles
  NoTitle = 1u << 24,   // popup without title bar
  Sizable = 1u << 25,   // sizing border (with minimise and maximise boxes)
  Centered = 1u << 26,  // centred on the screen
};

struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct FontSpec {
  std::string face = "MS Shell Dlg";
  int points = 8;
  bool bold = false;
};

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::FixedText;
  std::string name;     // label name: the control's name, and a push button's handler
  std::string caption;  // initial text
  DialogRect rect;
  unsigned style = Visible;
};

struct DialogTemplate {
  std::string name;
  std::string caption;
  DialogRect rect;  // x, y are ignored unless the owner places it; width and height size it
  FontSpec font;
  unsigned style = 0;
  std::vector<ControlTemplate> controls;
};

// One entry of a menu template: a command, a separator (id 0, no name) or a drop-down menu
// (entries in `items`).
struct MenuEntry {
  int id = 0;
  std::string name;         // method or dialog class called
  std::string caption;      // "\t" separates a shortcut text
  std::string description;  // prompt shown in the status bar
  std::string helpContext;
  std::vector<MenuEntry> items;

  bool isSeparator() const { return id == 0 && name.empty() && items.empty(); }
  bool isPopup() const { return !items.empty(); }
};

}  // namespace gui
