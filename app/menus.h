#pragma once
// The main window's menus: the start-up menu of the five workflow commands, and the table
// menu with its tool bar and accelerators, installed once a DBF file is opened.

#include "platform/gui/menu.h"

namespace app {

// Command ids of the start-up menu.
enum EmptySDIMenuId : int {
  IDM_FileSend = 28956,
  IDM_FileSetup = 28957,
  IDM_FileReceive = 28958,
  IDM_FileMerge = 28959,
  IDM_FileExit = 28960,
};

// Command ids of the table menu that the main window refers to.
enum StandardSDIMenuId : int {
  IDM_FileOpen = 32001,
  IDM_ViewForm = 22359,
  IDM_ViewTable = 22360,
  IDM_HelpAbout = 32031,
};

class EmptySDIMenu : public gui::Menu {
 public:
  EmptySDIMenu();
};

class StandardSDIMenu_Accelerator : public gui::Accelerator {
 public:
  StandardSDIMenu_Accelerator();
};

class StandardSDIMenu : public gui::Menu {
 public:
  StandardSDIMenu();
};

}  // namespace app
