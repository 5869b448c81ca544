#pragma once
// The main window: holds the settings every workflow reads and offers the workflow commands
// of the start-up menu. It doubles as the DBF browser once a table menu is installed.

#include <QPrinter>
#include <memory>
#include <string>
#include <vector>

#include "app/ftp_transfers.h"
#include "app/get_ftp_win.h"
#include "app/menus.h"
#include "app/settings.h"
#include "platform/gui/data_window.h"
#include "transfer/back_up_owner.h"

namespace app {

class StandardSDIWindow : public gui::DataWindow,
                          public TransferOwner,
                          public FtpDownloadOwner,
                          public transfer::BackUpOwner {
 public:
  static constexpr const char* kCaption = "Zab FTP Application version 2.8 Build 4";

  explicit StandardSDIWindow(gui::Window* owner = nullptr);
  ~StandardSDIWindow() override;

  // Reads the settings from "Dulex.Ini" and "Tax.Ini"; empty until then.
  void GetDataPaths();
  const app::Settings& Settings() const { return settings_; }
  // The settings dialog's "Save" hands its values here.
  void Settings(app::Settings settings) { settings_ = std::move(settings); }
  std::string TaxDbfPath() const override { return settings_.TaxDbfPath; }
  std::string TownName() const override { return settings_.TownName; }
  std::string ServerIP() const override { return settings_.ServerIP; }

  // Commands of the start-up menu.
  void FileExit();
  void FileSend();
  void FileSetup();
  void FileReceive();
  void FileMerge();

  // The DBF browser: opening a table switches to the table menu for the rest of the run.
  void DoOpenFile(const std::string& fileName, bool readOnly = false);
  void Drop(const std::vector<std::string>& files) override;
  void FileOpen();
  void FileClose();
  void FilePrint();
  void FilePrinterSetup();
  void ViewForm();
  void ViewTable();

  // Transfers of the town archives (FtpTransfers does the work).
  rt::ArrayRef ListFtpFiles() override;
  void GetFtp(const rt::ArrayRef& files) override;
  void MergeFiles(const rt::ArrayRef& files);
  rt::Result<std::string> SendFtp() override;

  StandardSDIMenu& TableMenu() const { return *tableMenu_; }

 private:
  void openMergeWin(const rt::ArrayRef& files) override;
  const gui::Window* window() const override { return this; }

  void registerBrowseCommands();

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<EmptySDIMenu> emptyMenu_;
  std::unique_ptr<StandardSDIMenu> tableMenu_;
  app::Settings settings_;
  FtpTransfers transfers_{settings_, *this};
};

}  // namespace app
