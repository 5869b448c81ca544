#include "platform/rt/error.h"

namespace rt {
namespace {
std::string message(const Error& e) {
  std::string text = e.subSystem + "/" + std::to_string(e.genCode);
  if (e.subCode) text += "/" + std::to_string(e.subCode);
  if (!e.operation.empty()) text += " " + e.operation;
  if (!e.description.empty()) text += ": " + e.description;
  if (!e.fileName.empty()) text += " (" + e.fileName + ")";
  return text;
}
}  // namespace

RuntimeError::RuntimeError(Error error) : std::runtime_error(message(error)), error_(std::move(error)) {}

void raise(int genCode, std::string subSystem, std::string operation, std::string description,
           std::string fileName) {
  Error e;
  e.genCode = genCode;
  e.subSystem = std::move(subSystem);
  e.operation = std::move(operation);
  e.description = std::move(description);
  e.fileName = std::move(fileName);
  throw RuntimeError(std::move(e));
}

}  // namespace rt
