/*
 * Builds Error values, turns them into the exception's message and names the general codes. Both
 * raise overloads throw a RuntimeError that carries the Error.
 */
#include "platform/rt/error.h"

#include <cerrno>

#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"

namespace rt {
namespace {
// A zero sub code and empty parts are left out: an error of "BASE" with general code 1, operation
// "<" and description "bad" reads "BASE/1 <: bad".
std::string message(const Error& e) {
  std::string text = e.subSystem + "/" + std::to_string(e.genCode);
  if (e.subCode) text += "/" + std::to_string(e.subCode);
  if (!e.operation.empty()) text += " " + e.operation;
  if (!e.description.empty()) text += ": " + e.description;
  if (!e.fileName.empty()) text += " (" + shownPath(e.fileName) + ")";
  return text;
}
}  // namespace

// The base class is built first, so message reads the error before error_ takes it by move.
RuntimeError::RuntimeError(Error error)
    : std::runtime_error(message(error)), error_(std::move(error)) {}

std::string genCodeText(int genCode) {
  switch (genCode) {
    case EG_ARG:
      return "Argument error";
    case EG_BOUND:
      return "Bound error";
    case EG_STROVERFLOW:
      return "String overflow";
    case EG_NUMOVERFLOW:
      return "Numeric overflow";
    case EG_ZERODIV:
      return "Zero divisor";
    case EG_NUMERR:
      return "Numeric error";
    case EG_SYNTAX:
      return "Syntax error";
    case EG_COMPLEXITY:
      return "Operation too complex";
    case EG_MEM:
      return "Memory low";
    case EG_NOFUNC:
      return "Undefined function";
    case EG_NOMETHOD:
      return "No exported method";
    case EG_NOVAR:
      return "Variable does not exist";
    case EG_CREATE:
      return "Create error";
    case EG_OPEN:
      return "Open error";
    case EG_CLOSE:
      return "Close error";
    case EG_READ:
      return "Read error";
    case EG_WRITE:
      return "Write error";
    case EG_PRINT:
      return "Print error";
    case EG_UNSUPPORTED:
      return "Operation not supported";
    case EG_LIMIT:
      return "Limit exceeded";
    case EG_CORRUPTION:
      return "Corruption detected";
    case EG_DATATYPE:
      return "Data type error";
    case EG_DATAWIDTH:
      return "Data width error";
    case EG_NOTABLE:
      return "Workarea not in use";
    case EG_NOORDER:
      return "Workarea not indexed";
    case EG_SHARED:
      return "Exclusive required";
    case EG_UNLOCKED:
      return "Lock required";
    case EG_READONLY:
      return "Write not allowed";
    case EG_APPENDLOCK:
      return "Append lock failed";
    case EG_LOCK:
      return "Lock failure";
    default:
      // Codes not listed, such as 9 or 10, give an empty text.
      return {};
  }
}

void raise(Error error) {
  throw RuntimeError(std::move(error));
}

Error makeError(int genCode, std::string subSystem, std::string operation, std::string description,
                std::string fileName) {
  // Severity stays Error, and the retry, default and substitute flags stay false.
  Error e;
  e.genCode = genCode;
  e.subSystem = std::move(subSystem);
  e.operation = std::move(operation);
  e.description = std::move(description);
  e.fileName = std::move(fileName);
  return e;
}

Error osError(int genCode, std::string subSystem, std::string operation, std::string fileName) {
  // errno is read first, before any call below can change it, so osError must follow the failing
  // call directly.
  const int code = errno;
  Error e = makeError(genCode, std::move(subSystem), std::move(operation), systemErrorText(code),
                      std::move(fileName));
  // The number is kept apart from the description so that isSharingFailure and errorText can test
  // and print it.
  e.osCode = code;
  return e;
}

void raise(int genCode, std::string subSystem, std::string operation, std::string description,
           std::string fileName) {
  throw RuntimeError(makeError(genCode, std::move(subSystem), std::move(operation),
                               std::move(description), std::move(fileName)));
}

}  // namespace rt
