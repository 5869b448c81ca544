#pragma once
// The application object and its event loop.

namespace gui {

class App {
 public:
  App();  // makes the Qt application when the process has none yet
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Mode 0 runs the event loop until the application quits (a window with QuitOnClose
  // closes); mode 1 processes the pending events and returns.
  int Exec(int mode = 0);

  // The newest live application object, or null.
  static App* GetAppObject();
};

// Makes sure the process has its Qt application; every window calls it.
void ensureApplication();

// Ends App::Exec's event loop, and every loop running inside it (a modal box's), whatever
// windows stand open. From then on the program is ending: no window or box opens any more,
// and work that processes events on its way (a transfer) stops there.
void endEventLoop();
// Whether endEventLoop ended the event loop of the last App::Exec.
bool programEnding();

}  // namespace gui
