#include "platform/net/net_error.h"

namespace net {

rt::Error netError(std::string subSystem, int genCode, int code, std::string operation,
                   std::string description, std::string fileName) {
  rt::Error error = rt::makeError(genCode, std::move(subSystem), std::move(operation),
                                  std::move(description), std::move(fileName));
  error.subCode = code;
  return error;
}

}  // namespace net
