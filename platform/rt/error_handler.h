#pragma once
// The default error handler: shows the "WARNING"/"ERROR" box through a callback, logs to
// "ZQERROR.LOG" in WorkDir(), and on abort unwinds to the nearest trap or ends the program.

#include <exception>
#include <functional>
#include <string>

#include "platform/rt/error.h"

namespace rt {

enum class ErrorChoice { Abort, Retry, Default };

// What the box shows and which choices it offers (abort always).
struct ErrorPrompt {
  const Error& error;
  std::string title;  // "WARNING" for a warning, "ERROR" otherwise
  std::string text;   // code, subsystem, operation, description, call stack
  bool canRetry = false;
  bool canDefault = false;
};
using ErrorBox = std::function<ErrorChoice(const ErrorPrompt&)>;

// The GUI installs its box here; an empty callback restores the default, which writes the
// text to stderr and chooses abort.
void setErrorBox(ErrorBox box);
// Called before the program ends on an abort outside any trap.
void setCloseAllHook(std::function<void()> hook);

// The network-error flag: set when an open failed because another process holds the file.
bool NetErr();
void NetErr(bool on);
// The error-log switch (on at start).
bool ErrorLog();
void SetErrorLog(bool on);

// The error log: "ZQERROR.LOG" in WorkDir().
std::string ErrorLogPath();
// Appends an entry (time, title, text) to the error log while the error-log switch is on;
// false when nothing was written.
bool AppendErrorLog(const std::string& title, const std::string& text);

// The box text of an error.
std::string errorText(const Error& error);
// True for an open or create failure caused by a sharing or lock violation of the OS.
bool isSharingFailure(const Error& error);

// Handles an error: a sharing failure that allows a default sets NetErr() and gives Default
// without a box; otherwise the box is shown (and the error logged). Gives Retry or Default
// only where the error allows it; abort throws ErrorUnwind inside a trap, and otherwise
// calls the close-all hook and the exit hook with the general code (1 when it is 0).
ErrorChoice DefaultErrorHandler(const Error& error);

// Thrown on abort; caught by the nearest trap.
class ErrorUnwind : public std::exception {
 public:
  explicit ErrorUnwind(Error error) : error_(std::move(error)) {}
  const Error& error() const { return error_; }
  const char* what() const noexcept override { return "operation aborted"; }

 private:
  Error error_;
};

// Marks the operation that traps errors while it lives.
class ErrorTrap {
 public:
  ErrorTrap();
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  static bool active();
};

// Runs fn as an operation that traps errors; false when it was aborted.
bool trapErrors(const std::function<void()>& fn);

// Runs op; a RuntimeError it raises goes to the handler: retry runs op again, default gives
// fallback.
template <class T, class F>
T withErrorHandler(F&& op, T fallback) {
  for (int tries = 1;; ++tries) {
    try {
      return op();
    } catch (const RuntimeError& e) {
      Error error = e.error();
      error.tries = tries;
      if (DefaultErrorHandler(error) == ErrorChoice::Default) return fallback;
    }
  }
}

}  // namespace rt
