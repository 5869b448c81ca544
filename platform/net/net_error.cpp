#include "platform/net/net_error.h"

namespace net {

rt::Error netError(std::string subSystem, int genCode, int code, std::string operation,
                   std::string description, std::string fileName) {
  rt::Error error;
  error.genCode = genCode;
  error.subCode = code;
  error.subSystem = std::move(subSystem);
  error.operation = std::move(operation);
  error.description = std::move(description);
  error.fileName = std::move(fileName);
  return error;
}

}  // namespace net
