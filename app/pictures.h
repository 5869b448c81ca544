#pragma once
// The program's own pictures, painted: the window icon and the splash picture.

#include <QIcon>
#include <QPixmap>

namespace app {

// The window icon (group icon 101), in 16 and 32 pixels and larger.
QIcon programIcon();
// The splash picture "Zab", 640 by 480 pixels.
QPixmap splashPicture();

}  // namespace app
