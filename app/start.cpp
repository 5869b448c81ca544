#include "app/start.h"

#include <QApplication>

#include "app/pictures.h"

#include "platform/db/servers/open_servers.h"
#include "platform/gui/error_box.h"
#include "platform/rt/error_handler.h"

namespace app {

App::App() {
  gui::installErrorBox();
  QApplication::setWindowIcon(programIcon());  // every box, those before the main window too
  rt::setCloseAllHook(db::CloseAllServers);    // before an untrapped error ends the program
}

App::~App() = default;

void App::Start() {
  Initialize();
  main_ = std::make_unique<StandardSDIWindow>();
  main_->GetDataPaths();
  gApp = this;
  main_->Show(gui::ShowNormal);
  Exec();
}

void App::Initialize() {
  splash_ = std::make_unique<SplashScreen>();
  splash_->Show();
}

}  // namespace app
