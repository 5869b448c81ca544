/*
 * Builds a title-less, centred dialog from an in-code template, a caption strip under a full-width
 * picture, and shows it as the start-up splash. Show puts it above other windows and registers a
 * timer of kTimerSeconds whose Timer handler ends the window. It then calls the application
 * object's Exec(1) when one exists, and blocks the calling thread for `pause`.
 */
#include "app/splash_screen.h"

#include <thread>

#include "app/pictures.h"
#include "platform/gui/app.h"

namespace app {
namespace {

const gui::DialogTemplate& splashResource() {
  static const gui::DialogTemplate resource{
      "SplashScreen",
      "",
      {0, 0, 412, 285},
      {"MS Sans Serif", 8, false},
      gui::NoTitle | gui::Centered,
      {
          {100,
           gui::ControlKind::FixedText,
           "SplashText",
           "",
           {113, 270, 193, 12},
           gui::Visible | gui::AlignCenter | gui::StaticEdge},
          {101, gui::ControlKind::FixedPicture, "Zab", "", {0, 0, 412, 264}, gui::Visible},
      }};
  return resource;
}

}  // namespace

SplashScreen::SplashScreen(gui::Window* owner)
    : gui::DialogWindow(owner, splashResource(), false), splashText_(ControlByID(100)) {
  splashText_->HyperLabel(db::HyperLabel("SplashText", "Zab co., Inc. Application"));
  splashText_->TextValue("Zab co., Inc. Application");
  splashText_->Font(gui::Font("MS Sans Serif", 10, true));
  ControlByID(101)->SetPicture(splashPicture());
  Caption("Zab Application");
  HyperLabel(db::HyperLabel("SplashScreen", "Zab Application"));
}

void SplashScreen::Show(int showState) {
  gui::DialogWindow::Show(showState);
  SetTopmost(true);
  RegisterTimer(kTimerSeconds, true);
  if (gui::App* app = gui::App::GetAppObject()) app->Exec(1);
  std::this_thread::sleep_for(pause);
}

void SplashScreen::Timer() {
  EndWindow();
}

}  // namespace app
