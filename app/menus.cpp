/*
 * Builds the main window's menus as data: the start-up menu, and the table menu with its tool bar
 * and accelerator table. Each command is an int id, and the same id is used in a menu item, an
 * accelerator key and a tool-bar button, so all three reach one command. StandardSDIMenu takes its
 * items from tableMenuEntries, then hands the base menu a tool bar and an accelerator table that
 * it owns through unique_ptr.
 */
#include "app/menus.h"

#include <memory>

namespace app {

// A flat list of five items with no submenus. Each entry holds an id, a name, the shown text, a
// description, one more string, and an empty child list.
EmptySDIMenu::EmptySDIMenu()
    : gui::Menu({
          {IDM_FileSend, "FileSend", "Send File", "Send a file", "", {}},
          {IDM_FileSetup, "FileSetup", "File Setup", "Setup User options", "", {}},
          {IDM_FileReceive,
           "FileReceive",
           "Download and Merge Files",
           "FTP Fetch",
           "FTP Fetch",
           {}},
          {IDM_FileMerge, "FileMerge", "Merge Files Only", "Merge Files Only", "", {}},
          {IDM_FileExit, "FileExit", "Exit", "End of application", "File_Exit", {}},
      }) {}

// Each key is bound to the id of the table-menu item whose text names that key after the tab. For
// example, "Ctrl+X" and "Cu&t\tCtrl+X" both carry 22347. If an item's id changes here or there,
// the key no longer reaches that command.
StandardSDIMenu_Accelerator::StandardSDIMenu_Accelerator()
    : gui::Accelerator({
          {"Ctrl+O", IDM_FileOpen},
          {"Alt+F4", 22345},
          {"Ctrl+X", 22347},
          {"Ctrl+C", 22348},
          {"Ctrl+V", 22349},
          {"Ctrl+Home", 22354},
          {"Ctrl+End", 22357},
          {"Shift+F2", IDM_ViewForm},
          {"F2", IDM_ViewTable},
          {"F1", 22362},
          {"Ctrl+F1", 22363},
      }) {}

namespace {

// A default-built entry that is placed between groups of items inside the submenus.
const gui::MenuEntry kSeparator{};

// Builds a new vector on each call. It has four top-level entries, File, Edit, View and Help, each
// with its own children. In the shown text, "&" marks the mnemonic letter and a tab comes before
// the key name.
std::vector<gui::MenuEntry> tableMenuEntries() {
  return {
      {22337,
       "File",
       "&File",
       "",
       "File",
       {
           {IDM_FileOpen, "FileOpen", "&Open...\tCtrl+O", "Open a file", "File_Open", {}},
           kSeparator,
           {22340, "FilePrint", "&Print", "Print the window", "", {}},
           {22341,
            "FilePrinterSetup",
            "P&rint Setup...",
            "Setup printer options",
            "File_Printer_Setup",
            {}},
           kSeparator,
           {22343, "MailDlg", "&Send...", "Send Mail via MS Exchange", "", {}},
           kSeparator,
           {22345, "FileExit", "E&xit\tAlt+F4", "End of application", "File_Exit", {}},
       }},
      {22346,
       "Edit",
       "&Edit",
       "Edit information",
       "Edit",
       {
           {22347, "Cut", "Cu&t\tCtrl+X", "Cut to clipboard", "Cut", {}},
           {22348, "Copy", "&Copy\tCtrl+C", "Copy to clipboard", "Copy", {}},
           {22349, "Paste", "&Paste\tCtrl+V", "Paste from clipboard", "Paste", {}},
           kSeparator,
           {22351, "Append", "&Insert Record", "Insert a new record", "Append", {}},
           {22352, "Delete", "&Delete Record", "Delete this record", "Delete", {}},
           kSeparator,
           {22354, "GoTop", "G&o To Top\tCtrl+Home", "Go to first record", "GoTop", {}},
           {22355, "SkipPrevious", "Pre&vious", "Go to previous record", "SkipPrevious", {}},
           {22356, "SkipNext", "&Next", "Go to next record", "SkipNext", {}},
           {22357, "GoBottom", "Go To &Bottom\tCtrl+End", "Go to last record", "GoBottom", {}},
       }},
      {22358,
       "View",
       "&View",
       "",
       "",
       {
           {IDM_ViewForm,
            "ViewForm",
            "&Form\tShift+F2",
            "View a single record as a form",
            "ViewForm",
            {}},
           {IDM_ViewTable,
            "ViewTable",
            "&Table\tF2",
            "View several records in a table",
            "ViewTable",
            {}},
       }},
      {22361,
       "Help",
       "&Help",
       "",
       "",
       {
           {22362, "HelpIndex", "&Index\tF1", "Index of help", "Help_Index", {}},
           {22363,
            "HelpContext",
            "&Context Help\tCtrl+F1",
            "Context sensitive help",
            "Help_ContextHelp",
            {}},
           {22364, "HelpUsingHelp", "&Using Help", "How to use help", "Help_UsingHelp", {}},
           kSeparator,
           {IDM_HelpAbout, "HelpAbout", "&About...", "About application", "", {}},
       }},
  };
}

}  // namespace

// The base menu is built first from the entries. The tool-bar buttons reuse the menu ids, so a
// click runs the same command, and the separators group the buttons as the menu groups its items.
StandardSDIMenu::StandardSDIMenu() : gui::Menu(tableMenuEntries()) {
  auto bar = std::make_unique<gui::ToolBar>();
  bar->AppendItem(2, IDM_FileOpen, "Open File");
  bar->AppendSeparator();
  bar->AppendItem(101, 22347, "Cut");
  bar->AppendItem(31, 22348, "Copy");
  bar->AppendItem(102, 22349, "Paste");
  bar->AppendSeparator();
  bar->AppendItem(129, 22354, "Go Top");
  bar->AppendItem(127, 22355, "Previous Record");
  bar->AppendItem(128, 22356, "Next Record");
  bar->AppendItem(130, 22357, "Go Bottom");
  bar->AppendSeparator();
  bar->AppendItem(132, IDM_ViewForm, "Form View");
  bar->AppendItem(131, IDM_ViewTable, "Browse View");
  bar->AppendSeparator();
  bar->AppendItem(120, IDM_HelpAbout, "Help");
  bar->Flat(true);
  // Ownership moves to the menu here and bar is null afterwards, so Flat and every AppendItem call
  // must come before this line.
  ToolBar(std::move(bar));
  // The accelerator table is installed last and is owned by the menu in the same way as the tool
  // bar.
  Accelerator(std::make_unique<StandardSDIMenu_Accelerator>());
}

}  // namespace app
