/*
 * Puts the connect bound and the stall bound (lowSpeed over stall seconds) on a libcurl handle, in
 * whole seconds.
 */
#include "platform/net/timeouts.h"

namespace net {

void setTimeouts(CURL* c, const Timeouts& timeouts) {
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, timeouts.lowSpeed);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall.count()));
}

}  // namespace net
