/*
 * Builds the main window with the start-up menu and registers its workflow commands by name. Each
 * command either opens a child window taken over through Adopt (backup, setup, FTP download) or
 * forwards to transfers_. transfers_ also serves the list, download, merge and send calls of the
 * owner interfaces. The table menu is created here but installed only when a table opens. The
 * child windows read settings_, so they are destroyed before this window.
 */
#include "app/main_window.h"

#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>

#include "app/help_about.h"
#include "app/merge_win.h"
#include "app/pictures.h"
#include "app/setup_window.h"
#include "platform/gui/data_window.h"
#include "platform/rt/switches.h"
#include "transfer/bk_up_comp_plus.h"

namespace app {

StandardSDIWindow::StandardSDIWindow(gui::Window* owner) : gui::DataWindow(owner) {
  rt::SetDeleted(true);  // for every table opened later
  EnableDragDropClient(true);
  Icon(programIcon());
  emptyMenu_ = std::make_unique<EmptySDIMenu>();
  Menu(emptyMenu_.get());
  tableMenu_ = std::make_unique<StandardSDIMenu>();
  Caption(kCaption);
  EnableStatusBar(true);
  StatusBar()->DisplayTime(true);
  QuitOnClose(true);
  // 450 by 250, widened where the desktop's font needs more room for the five commands.
  printer_ = std::make_unique<QPrinter>();
  Size(std::max(450, mainWindow()->menuBar()->sizeHint().width() + 16), 250);
  HyperLabel(db::HyperLabel("StandardSDIWindow", kCaption));

  RegisterMethod("FileExit", [this] { FileExit(); });
  RegisterMethod("FileSend", [this] { FileSend(); });
  RegisterMethod("FileSetup", [this] { FileSetup(); });
  RegisterMethod("FileReceive", [this] { FileReceive(); });
  RegisterMethod("FileMerge", [this] { FileMerge(); });
  registerBrowseCommands();
  registerHelpDialogs();
}

// The dialogs it opened read its settings members: they go first.
StandardSDIWindow::~StandardSDIWindow() {
  destroyAdopted();
}

void StandardSDIWindow::GetDataPaths() {
  settings_ = ReadSettings();
}

void StandardSDIWindow::FileExit() {
  EndWindow();
}

void StandardSDIWindow::FileSend() {
  auto* backUp = Adopt(std::make_unique<transfer::BkUpCompPlus>(this, this));
  // The caption takes the settings as they stand now, which stay empty until GetDataPaths has run.
  backUp->Caption("Back up Files from " + settings_.TaxDbfPath + " - " + settings_.TownName);
  backUp->oDCcMsg1->TextValue("Back up File : ");
  backUp->Show();
}

void StandardSDIWindow::FileSetup() {
  auto* setup = Adopt(std::make_unique<SetUpWin>(
      this, settings_, [this](const app::Settings& saved) { Settings(saved); }));
  setup->Scatter();
  setup->Show();
}

void StandardSDIWindow::FileReceive() {
  // The window is passed as the FTP download owner that answers the listing and download calls.
  Adopt(std::make_unique<GetFTPWin>(this, *this))->Show();
}

void StandardSDIWindow::FileMerge() {
  transfers_.FileMerge();
}

rt::ArrayRef StandardSDIWindow::ListFtpFiles() {
  return transfers_.ListFtpFiles();
}

void StandardSDIWindow::GetFtp(const rt::ArrayRef& files) {
  transfers_.GetFtp(files);
}

void StandardSDIWindow::MergeFiles(const rt::ArrayRef& files) {
  transfers_.MergeFiles(files);
}

rt::Result<std::string> StandardSDIWindow::SendFtp() {
  return transfers_.SendFtp();
}

void StandardSDIWindow::openMergeWin(const rt::ArrayRef& files) {
  MergeWin::Open(*this, settings_, files);
}

}  // namespace app
