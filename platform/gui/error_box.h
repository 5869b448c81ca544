#pragma once
// The default error handler's box: installs the run time's error callback so errors are shown
// in a modal message box that offers abort, retry and going on with a default.

namespace gui {

void installErrorBox();

}  // namespace gui
