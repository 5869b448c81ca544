/*
 * Builds a CHttp session that keeps its owner window, with FtpRequest switched on.
 */
#include "transfer/ftp_client/my_http.h"

namespace transfer {

MyHttp::MyHttp(gui::Window* owner, std::string agent, int port, unsigned flags)
    : net::CHttp(std::move(agent), port, flags), oOwner(owner) {
  FtpRequest(true);
}

}  // namespace transfer
