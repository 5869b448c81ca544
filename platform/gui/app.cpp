#include "platform/gui/app.h"

#include <QApplication>

namespace gui {
namespace {
App* current = nullptr;
bool looping = false;  // App::Exec runs the event loop
bool ending = false;   // endEventLoop ended it
}  // namespace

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
  ending = false;  // the windows it held are gone with it
}

int App::Exec(int mode) {
  if (mode == 1) {
    QCoreApplication::processEvents();
    return 0;
  }
  looping = true;
  ending = false;
  const int code = QCoreApplication::exec();
  looping = false;
  return code;
}

void endEventLoop() {
  // exit, not quit: a quit is cancelled by any window that refuses to close. Outside Exec
  // there is no loop to end, and exit would end the next modal loop at once.
  if (!looping) return;
  ending = true;
  QCoreApplication::exit(0);
}

bool programEnding() {
  return ending;
}

App* App::GetAppObject() {
  return current;
}

}  // namespace gui
