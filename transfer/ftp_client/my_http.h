#pragma once
// MyHttp: an HTTP session that keeps the window that made it and fetches "ftp://" addresses
// as well.

#include <string>

#include "platform/net/http.h"

namespace gui {
class Window;
}

namespace transfer {

class MyHttp : public net::CHttp {
 public:
  // agent, port and flags go to the session unchanged.
  MyHttp(gui::Window* owner, std::string agent, int port = 80, unsigned flags = 0);

  gui::Window* Owner() const { return oOwner; }

 private:
  gui::Window* oOwner;
};

}  // namespace transfer
