#include "platform/gui/app.h"

#include <QApplication>

namespace gui {
namespace {
App* current = nullptr;
}

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "taxsync";
  static char* argv[] = {name, nullptr};
  // Lives for the rest of the process, as the program's windows may.
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

App::App() {
  ensureApplication();
  current = this;
}

App::~App() {
  if (current == this) current = nullptr;
}

int App::Exec(int mode) {
  if (mode == 1) {
    QCoreApplication::processEvents();
    return 0;
  }
  return QCoreApplication::exec();
}

App* App::GetAppObject() {
  return current;
}

}  // namespace gui
