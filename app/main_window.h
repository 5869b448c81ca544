#pragma once
// The main window: holds the settings every workflow reads and offers the workflow commands
// of the start-up menu. It doubles as the DBF browser once a table menu is installed.

#include <functional>
#include <memory>
#include <string>

#include "app/menus.h"
#include "platform/gui/data_window.h"

namespace app {

class StandardSDIWindow : public gui::DataWindow {
 public:
  static constexpr const char* kCaption = "Zab FTP Application version 2.8 Build 4";

  explicit StandardSDIWindow(gui::Window* owner = nullptr);
  ~StandardSDIWindow() override;

  // Settings, filled by GetDataPaths; the settings dialog changes the last four.
  std::string TaxDbfPath;
  std::string TaxDriver;
  std::string TownName;
  std::string ServerIP;
  std::string PassWord;
  std::string UserName;

  // Reads the six settings from "Dulex.Ini" and "Tax.Ini".
  void GetDataPaths();

  void FileExit();
  void FileSend();
  void FileSetup();
  void FileReceive();
  void FileMerge();

  // The dialogs of "Send File", "Download and Merge Files" and "Merge Files Only" belong to
  // other modules; each command calls its hook, which does nothing until it is set.
  std::function<void(StandardSDIWindow&)> sendHook;
  std::function<void(StandardSDIWindow&)> receiveHook;
  std::function<void(StandardSDIWindow&)> mergeHook;

  StandardSDIMenu& TableMenu() const { return *tableMenu_; }

 private:
  std::unique_ptr<EmptySDIMenu> emptyMenu_;
  std::unique_ptr<StandardSDIMenu> tableMenu_;
};

}  // namespace app
