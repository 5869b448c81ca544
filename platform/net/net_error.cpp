#include "platform/net/net_error.h"

#include <curl/curl.h>

#include "platform/rt/strings.h"
#include "platform/rt/transform.h"

namespace net {

rt::Error netError(std::string subSystem, int genCode, int code, std::string operation,
                   std::string description, std::string fileName) {
  rt::Error error = rt::makeError(genCode, std::move(subSystem), std::move(operation),
                                  std::move(description), std::move(fileName));
  error.subCode = code;
  return error;
}

namespace {

std::string bytes(int64_t count) {
  return rt::AllTrim(rt::Transform(rt::Value(static_cast<double>(count)), "999,999,999,999,999"));
}

}  // namespace

bool connectionClosed(int code) {
  return code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
         code == CURLE_SEND_ERROR;
}

std::string shortDownload(const std::string& name, int64_t received, int64_t listed) {
  return "The server sent " + bytes(received) + " of the " + bytes(listed) +
         " bytes it listed for " + name;
}

std::string longDownload(const std::string& name, int64_t listed) {
  return "The server sent more than the " + bytes(listed) + " bytes it listed for " + name;
}

std::string droppedDownload(const std::string& name, int64_t received, int64_t listed) {
  return "The connection closed after " + bytes(received) +
         (listed >= 0 ? " of the " + bytes(listed) : std::string()) + " bytes of " + name;
}

std::string stalledTransfer(const Timeouts& timeouts) {
  return "The transfer stalled: less than " + bytes(timeouts.lowSpeed) + " bytes a second for " +
         std::to_string(timeouts.stall.count()) + " seconds";
}

}  // namespace net
