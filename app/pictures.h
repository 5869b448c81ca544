#pragma once
// The program's own pictures, painted: the window icons and the splash picture.

#include <QIcon>
#include <QPixmap>

namespace app {

// The window icon (group icon 101), in 16 and 32 pixels and larger.
QIcon programIcon();
// The picture of the group icon "ZABICO": 32 by 32 pixels of 16 colours.
QPixmap zabIcoPicture();
// The splash picture "Zab", 640 by 480 pixels.
QPixmap splashPicture();

}  // namespace app
