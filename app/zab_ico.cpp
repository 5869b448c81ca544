/*
 * Builds the icon from the program's stored picture through QIcon.
 */
#include "app/zab_ico.h"

#include "app/pictures.h"

namespace app {

ZabIco::ZabIco() : gui::Icon(QIcon(zabIcoPicture())) {}

}  // namespace app
