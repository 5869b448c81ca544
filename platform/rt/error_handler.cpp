/*
 * Keeps the process-wide error handling settings in one function-local HandlerState.
 * DefaultErrorHandler silently defaults sharing failures that allow it. Other errors are logged,
 * shown through the installed box or on standard error, and then retried, defaulted or aborted. An
 * abort runs the close-all hook and exits, unless an ErrorTrap is alive; in that case it throws
 * ErrorUnwind for trapErrors to catch.
 */
#include "platform/rt/error_handler.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>

#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"

namespace rt {

namespace {

struct HandlerState {
  ErrorBox box;
  std::function<void()> closeAll;
  std::function<void(int)> exit;
  bool netErr = false;
  bool errorLog = true;
  // The number of live ErrorTrap objects; above zero, an abort unwinds instead of exiting.
  int traps = 0;
};

HandlerState& state() {
  static HandlerState instance;
  return instance;
}

ErrorChoice stderrBox(const ErrorPrompt& prompt) {
  std::cerr << prompt.title << "\n" << prompt.text << std::flush;
  // Always answers Abort, so without a box every error that is not defaulted ends the operation.
  return ErrorChoice::Abort;
}

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

[[noreturn]] void abortOperation(const Error& error) {
  if (!ErrorTrap::active()) {
    HandlerState& s = state();
    if (s.closeAll) s.closeAll();
    // A zero general code would exit with success, so 1 is used instead.
    int code = error.genCode ? error.genCode : 1;
    if (s.exit)
      s.exit(code);
    else
      std::exit(code);
  }
  // Also reached when an exit hook returns, so the function still never returns.
  throw ErrorUnwind(error);
}

}  // namespace

void setErrorBox(ErrorBox box) {
  state().box = std::move(box);
}
void setCloseAllHook(std::function<void()> hook) {
  state().closeAll = std::move(hook);
}
// A seam for tests, declared in tests/support/exit_hook.h: the program itself always ends
// through std::exit.
void setExitHook(std::function<void(int)> hook) {
  state().exit = std::move(hook);
}

bool NetErr() {
  return state().netErr;
}
void NetErr(bool on) {
  state().netErr = on;
}
bool ErrorLog() {
  return state().errorLog;
}
void SetErrorLog(bool on) {
  state().errorLog = on;
}

std::string errorText(const Error& e) {
  std::string text = "Error code: " + std::to_string(e.genCode);
  if (std::string general = genCodeText(e.genCode); !general.empty()) text += " (" + general + ")";
  text += "\n";
  if (e.subCode) text += "Subcode: " + std::to_string(e.subCode) + "\n";
  text += "Subsystem: " + e.subSystem + "\n";
  text += "Operation: " + e.operation + "\n";
  text += "Description: " + e.description + "\n";
  if (!e.fileName.empty()) text += "File: " + shownPath(e.fileName) + "\n";
  if (e.osCode)
    text += "OS error: " + std::to_string(e.osCode) + " (" + systemErrorText(e.osCode) + ")\n";
  if (!e.callStack.empty()) {
    text += "Call stack:\n";
    for (const std::string& frame : e.callStack) text += "  " + frame + "\n";
  }
  return text;
}

bool isSharingFailure(const Error& error) {
  return (error.genCode == EG_OPEN || error.genCode == EG_CREATE || error.genCode == EG_SHARED) &&
         isSharingViolation(error.osCode);
}

std::string ErrorLogPath() {
  return WorkDir() + "ZQERROR.LOG";
}

bool AppendErrorLog(const std::string& title, const std::string& text) {
  if (!ErrorLog()) return false;
  try {
    // Binary mode with explicit "\r\n" writes CRLF line ends on every host.
    std::ofstream log(hostPath(ErrorLogPath()), std::ios::binary | std::ios::app);
    log << timestamp() << " " << title << "\r\n";
    for (char c : text) {
      if (c == '\n')
        log << "\r\n";
      else
        log << c;
    }
    log << "\r\n";
    // False when the file could not be opened or written.
    return static_cast<bool>(log.flush());
  } catch (const RuntimeError&) {  // a program folder that cannot be mapped
    return false;
  }
}

ErrorChoice DefaultErrorHandler(const Error& error) {
  // Such a failure sets NetErr and defaults without a prompt or a log entry.
  if (isSharingFailure(error) && error.canDefault) {
    NetErr(true);
    return ErrorChoice::Default;
  }
  ErrorPrompt prompt{error, error.severity == Severity::Warning ? "WARNING" : "ERROR",
                     errorText(error), error.canRetry, error.canDefault};
  AppendErrorLog(prompt.title, prompt.text);
  ErrorBox box = state().box;  // the box may install another
  ErrorChoice choice = box ? box(prompt) : stderrBox(prompt);
  // A choice the error does not allow, such as Retry on an error that cannot be retried, aborts
  // just as Abort does.
  if ((choice == ErrorChoice::Retry && error.canRetry) ||
      (choice == ErrorChoice::Default && error.canDefault))
    return choice;
  abortOperation(error);
}

ErrorTrap::ErrorTrap() {
  ++state().traps;
}
ErrorTrap::~ErrorTrap() {
  --state().traps;
}
bool ErrorTrap::active() {
  return state().traps > 0;
}

bool trapErrors(const std::function<void()>& fn) {
  // Raising the trap count makes abortOperation throw instead of exiting, and the destructor
  // lowers it again on both paths. Only ErrorUnwind is caught here, so a RuntimeError still
  // propagates.
  ErrorTrap trap;
  try {
    fn();
    return true;
  } catch (const ErrorUnwind&) {
    return false;
  }
}

}  // namespace rt
