#include "app/main_window.h"

#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>

#include "app/pictures.h"
#include "app/setup_window.h"
#include "platform/gui/data_window.h"
#include "platform/rt/error.h"
#include "platform/rt/profile.h"
#include "platform/rt/secret.h"
#include "platform/rt/switches.h"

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
  Size(std::max(450, mainWindow()->menuBar()->sizeHint().width() + 16), 250);
  HyperLabel(db::HyperLabel("StandardSDIWindow", kCaption));

  RegisterMethod("FileExit", [this] { FileExit(); });
  RegisterMethod("FileSend", [this] { FileSend(); });
  RegisterMethod("FileSetup", [this] { FileSetup(); });
  RegisterMethod("FileReceive", [this] { FileReceive(); });
  RegisterMethod("FileMerge", [this] { FileMerge(); });
}

StandardSDIWindow::~StandardSDIWindow() = default;

void StandardSDIWindow::GetDataPaths() {
  TaxDbfPath = rt::GetPrivateProfileString("Directories", "TaxData", "C:\\Taxes\\", "Dulex.Ini");
  TaxDriver = rt::GetPrivateProfileString("DataDrivers", "TaxData", "DBFNTX", "Dulex.Ini");
  const std::string taxIni = TaxIniPath();
  TownName = rt::GetPrivateProfileString("Owner", "TownName", kDefaultTownName, taxIni);
  ServerIP = rt::GetPrivateProfileString("Defaults", "IP", "", taxIni);
  PassWord = readPassword(taxIni);
  UserName = rt::GetPrivateProfileString("Owner", "UserName", "", taxIni);
}

void StandardSDIWindow::FileExit() {
  EndWindow();
}

void StandardSDIWindow::FileSend() {
  if (sendHook) sendHook(*this);
}

void StandardSDIWindow::FileSetup() {
  auto* setup = Adopt(std::make_unique<SetUpWin>(*this));
  setup->Scatter();
  setup->Show();
}

void StandardSDIWindow::FileReceive() {
  if (receiveHook) receiveHook(*this);
}

void StandardSDIWindow::FileMerge() {
  if (mergeHook) mergeHook(*this);
}

}  // namespace app
