#pragma once
// The run time's error object and the exception that carries it.

#include <stdexcept>
#include <string>
#include <vector>

namespace rt {

enum class Severity { Warning, Error, Catastrophic };

// General error codes, as the run time numbers them.
enum GenCode : int {
  EG_ARG = 1,
  EG_BOUND = 2,
  EG_STROVERFLOW = 3,
  EG_NUMOVERFLOW = 4,
  EG_ZERODIV = 5,
  EG_NUMERR = 6,
  EG_SYNTAX = 7,
  EG_COMPLEXITY = 8,
  EG_MEM = 11,
  EG_NOFUNC = 12,
  EG_NOMETHOD = 13,
  EG_NOVAR = 14,
  EG_CREATE = 20,
  EG_OPEN = 21,
  EG_CLOSE = 22,
  EG_READ = 23,
  EG_WRITE = 24,
  EG_PRINT = 25,
  EG_UNSUPPORTED = 30,
  EG_LIMIT = 31,
  EG_CORRUPTION = 32,
  EG_DATATYPE = 33,
  EG_DATAWIDTH = 34,
  EG_NOTABLE = 35,
  EG_NOORDER = 36,
  EG_SHARED = 37,
  EG_UNLOCKED = 38,
  EG_READONLY = 39,
  EG_APPENDLOCK = 40,
  EG_LOCK = 41,
};

struct Error {
  Severity severity = Severity::Error;
  int genCode = 0;
  int subCode = 0;
  std::string subSystem;    // "BASE", "DBFNTX", "FTP", ...
  std::string operation;    // the function or method that failed
  std::string description;  // text of the general code, or a more precise one
  std::string fileName;     // the file involved, where there is one
  int osCode = 0;           // errno, where the operating system refused
  bool canRetry = false;
  bool canDefault = false;
  bool canSubstitute = false;
  int tries = 0;
  std::vector<std::string> callStack;
};

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(Error error);
  const Error& error() const { return error_; }

 private:
  Error error_;
};

// The text of a general code ("Open error"); empty for an unknown code.
std::string genCodeText(int genCode);

// An error of the common shape; the other fields keep their defaults.
Error makeError(int genCode, std::string subSystem, std::string operation, std::string description,
                std::string fileName = {});
// The error the operating system just gave (errno): its code and its text as description.
Error osError(int genCode, std::string subSystem, std::string operation, std::string fileName);

// Throws the error as a RuntimeError.
[[noreturn]] void raise(Error error);

// Shorthand for the common case.
[[noreturn]] void raise(int genCode, std::string subSystem, std::string operation,
                        std::string description, std::string fileName = {});

}  // namespace rt
