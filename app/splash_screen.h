#pragma once
// The splash screen: the program's picture and name, on top of every window, closed by a
// one-shot timer three seconds after it is shown.

#include <chrono>

#include "platform/gui/dialog.h"

namespace app {

class SplashScreen : public gui::DialogWindow {
 public:
  static constexpr int kTimerSeconds = 3;

  explicit SplashScreen(gui::Window* owner = nullptr);

  // Shows the splash, lets it paint and then pauses the start-up.
  void Show(int showState = gui::ShowNormal) override;
  void Timer() override;

  gui::Control& SplashText() const { return *splashText_; }
  std::chrono::milliseconds pause{1000};

 private:
  gui::Control* splashText_;
};

}  // namespace app
