#pragma once
// The application object and the start-up sequence: splash, main window, settings, event loop.

#include <memory>

#include "app/main_window.h"
#include "app/splash_screen.h"
#include "platform/gui/app.h"

namespace app {

class App : public gui::App {
 public:
  App();
  ~App() override;

  // Runs the program: returns when the main window has closed.
  void Start();
  // Shows the splash screen.
  void Initialize();

  SplashScreen* Splash() const { return splash_.get(); }
  StandardSDIWindow* MainWindow() const { return main_.get(); }

 private:
  std::unique_ptr<SplashScreen> splash_;
  std::unique_ptr<StandardSDIWindow> main_;
};

// The application object, set by Start before the main window shows; never cleared.
inline gui::App* gApp = nullptr;

}  // namespace app
