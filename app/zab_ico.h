#pragma once
// The group icon "ZABICO": one 32 by 32 picture of 16 colours. Nothing in the program shows it.

#include "platform/gui/icon.h"

namespace app {

class ZabIco : public gui::Icon {
 public:
  ZabIco();
};

}  // namespace app
