#include "platform/gui/error_box.h"

#include "platform/gui/text_box.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"

namespace gui {
namespace {

// Buttons for the choices the error allows; a button that does not fit a choice aborts.
rt::ErrorChoice showError(const rt::ErrorPrompt& prompt) {
  int icon = prompt.error.severity == rt::Severity::Warning ? BoxIconExclamation : BoxIconHand;
  int buttons = prompt.canRetry ? (prompt.canDefault ? BoxAbortRetryIgnore : BoxRetryCancel)
                                : (prompt.canDefault ? BoxOkCancel : BoxOk);
  int reply = TextBox(nullptr, prompt.title, prompt.text, buttons | icon).Show();
  if (reply == BoxReplyRetry && prompt.canRetry) return rt::ErrorChoice::Retry;
  bool goOn = reply == BoxReplyIgnore || (buttons == BoxOkCancel && reply == BoxReplyOk);
  if (goOn && prompt.canDefault) return rt::ErrorChoice::Default;
  return rt::ErrorChoice::Abort;
}

}  // namespace

void installErrorBox() {
  rt::setErrorBox(showError);
}

void handleErrors(const std::function<void()>& action) {
  for (;;) {
    try {
      action();
      return;
    } catch (const rt::RuntimeError& e) {
      if (rt::DefaultErrorHandler(e.error()) != rt::ErrorChoice::Retry) return;
    }
  }
}

}  // namespace gui
