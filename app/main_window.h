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
#include "platform/gui/data_window.h"
#include "transfer/back_up_owner.h"

namespace app {

// The back-up dialog reads the settings through functions named as the main window's settings
// members, which hide these names there; so the main window answers under other names.
class BackUpSettings : public transfer::BackUpOwner {
 public:
  std::string TaxDbfPath() const override { return backUpFolder(); }
  std::string TownName() const override { return backUpTown(); }

 private:
  virtual std::string backUpFolder() const = 0;
  virtual std::string backUpTown() const = 0;
};

class StandardSDIWindow : public gui::DataWindow,
                          public BackUpSettings,
                          public TransferOwner,
                          public FtpDownloadOwner {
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
  transfer::UploadResult SendFtp() override;
  FtpTransfers& Transfers() { return transfers_; }

  StandardSDIMenu& TableMenu() const { return *tableMenu_; }

 private:
  std::string backUpFolder() const override { return TaxDbfPath; }
  std::string backUpTown() const override { return TownName; }
  FtpSettings ftpSettings() const override;
  void openMergeWin(const rt::ArrayRef& files) override;
  const gui::Window* window() const override { return this; }

  void registerBrowseCommands();

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<EmptySDIMenu> emptyMenu_;
  std::unique_ptr<StandardSDIMenu> tableMenu_;
  FtpTransfers transfers_{*this};
};

}  // namespace app
