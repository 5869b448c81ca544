#pragma once
// How long a request on libcurl may wait, for FTP and HTTP alike.

#include <curl/curl.h>

#include <chrono>

namespace net {

struct Timeouts {
  std::chrono::seconds connect{20};
  // A transfer slower than lowSpeed bytes a second over this long, or an FTP server that does
  // not reply for this long, ends the request.
  std::chrono::seconds stall{60};
  long lowSpeed = 1024;
  // The longest an FTP folder listing may take, however steadily it trickles in.
  std::chrono::seconds listing{120};
};

// Sets the connection's and the transfer's bounds on a request.
void setTimeouts(CURL* curl, const Timeouts& timeouts);

}  // namespace net
