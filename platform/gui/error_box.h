#pragma once
// The default error handler's box: installs the run time's error callback so errors are shown
// in a modal message box that offers abort, retry and going on with a default.

#include <functional>

namespace gui {

void installErrorBox();

// Runs an action of the user (a command, an edit): a run-time error it raises goes to the
// default error handler, and runs it again when the user chooses retry.
void handleErrors(const std::function<void()>& action);

// As handleErrors, as an operation that traps errors: abort ends the action, not the
// program. False when it was aborted.
bool trapped(const std::function<void()>& action);

}  // namespace gui
