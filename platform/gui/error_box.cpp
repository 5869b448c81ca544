/*
 * Shows run-time errors in a modal text box and gives user actions a retry loop. installErrorBox
 * registers showError as the run time's error box; handleErrors reruns an action for as long as
 * rt::DefaultErrorHandler answers Retry, and trapped runs that loop inside rt::trapErrors.
 */
#include "platform/gui/error_box.h"

#include "platform/gui/text_box.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"

namespace gui {
namespace {

// Abort always; Retry and Ignore (go on with a default) where the error allows them.
rt::ErrorChoice showError(const rt::ErrorPrompt& prompt) {
  int icon = prompt.error.severity == rt::Severity::Warning ? BoxIconExclamation : BoxIconHand;
  int buttons = prompt.canRetry ? (prompt.canDefault ? BoxAbortRetryIgnore : BoxAbortRetry)
                                : (prompt.canDefault ? BoxAbortIgnore : BoxAbort);
  switch (TextBox(nullptr, prompt.title, prompt.text, buttons | icon).Show()) {
    case BoxReplyRetry:
      // The reply is checked against the prompt again, so a reply the prompt did not allow comes
      // back as Abort.
      return prompt.canRetry ? rt::ErrorChoice::Retry : rt::ErrorChoice::Abort;
    case BoxReplyIgnore:
      return prompt.canDefault ? rt::ErrorChoice::Default : rt::ErrorChoice::Abort;
    default:
      return rt::ErrorChoice::Abort;
  }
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
      // Any answer but Retry ends the loop; the error is not rethrown.
      if (rt::DefaultErrorHandler(e.error()) != rt::ErrorChoice::Retry) return;
    }
  }
}

bool trapped(const std::function<void()>& action) {
  return rt::trapErrors([&action] { handleErrors(action); });
}

}  // namespace gui
