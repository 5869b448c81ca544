#pragma once
// Pictures of the standard tool-bar images that a desktop's icon theme may lack, painted.

#include <QIcon>

namespace gui {

// The painted picture of a standard image number; a null icon for one not painted here.
QIcon paintedToolImage(int image);

}  // namespace gui
