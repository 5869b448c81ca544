/*
 * Writes a plain-text log whose file name LogFile works out once, at construction. logName derives
 * that name from a given name or from the running program's file, optionally placing it in the web
 * server's log folder read from the registry. prepare then creates the file, continues it, or
 * backs it up and empties it. Afterwards each DebugMsg or DumpError opens the file exclusively,
 * seeks to its end and writes, with the handle living only for that call. Platform errors from
 * path mapping are caught at each entry point and become a failed open or a fall-back to standard
 * error.
 */
#include "app/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "platform/rt/dates.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/registry.h"
#include "platform/rt/strings.h"
#include "platform/rt/symbol.h"

namespace app {
namespace {

// Second line of every error block.
constexpr const char* kRunTimeVersion = "taxsync run time 1.0";
// Registry values of this length or longer count as unusable.
constexpr std::size_t kRegistryBuffer = 260;
// Error blocks whose subCode equals this value get the exception fields (code in hex, the rest
// zero) instead of the OS-code fields.
constexpr int kSubCodeOfException = 5333;

// Log writes hold the file alone for their moment; others retry.
rt::FileHandle openLog(std::string_view name) {
  return rt::OpenWithRetry(name, O_RDWR, rt::Share::Exclusive);
}

// Creates the file, or empties it once it is held alone.
rt::FileHandle createLog(std::string_view name) {
  rt::FileHandle file = rt::FOpen(name, O_RDWR | O_CREAT, rt::Share::Exclusive);
  // A failed truncation drops the handle, so callers see the same result as a file that did not
  // open.
  if (file.valid() && ::ftruncate(file.fd(), 0) != 0) file = rt::FileHandle();
  return file;
}

// A name that cannot be mapped to a host file counts as a file that does not open.
bool appendToFile(std::string_view name, const std::string& text) {
  try {
    rt::FileHandle file = openLog(name);
    // The file is opened without appending, so without this seek the write would overwrite the
    // start of the log.
    if (!file.valid() || ::lseek(file.fd(), 0, SEEK_END) < 0) return false;
    // Success means at least one byte went out: a partial write still gives true, and an empty
    // text gives false.
    return ::write(file.fd(), text.data(), text.size()) > 0;
  } catch (const rt::RuntimeError&) {
    return false;
  }
}

// The current drive's root ("C:"), where a name beginning with "\" lies; drive C: when the
// working folder lies under no drive root.
std::string currentDriveRoot() {
  std::string drive;
  try {
    drive = rt::CurDrive();
  } catch (const rt::RuntimeError&) {  // no drive map: the default drive
  }
  // A CurDrive of "D" gives "D:"; an empty or failed lookup gives "C:".
  return (drive.empty() ? "C" : drive) + ":";
}

std::string hex32(long long value) {
  char text[16];
  // Only the low 32 bits are shown, as eight zero-padded upper-case hex digits; 255 gives
  // "000000FF".
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// A label of 16 characters and a colon.
std::string labelled(std::string_view name, std::string_view value) {
  return rt::PadR(name, 16) + ":" + std::string(value);
}

// One line per stack entry, up to the first empty one.
void addStackLines(std::vector<std::string>& lines, const std::string& stack) {
  std::size_t start = 0;
  for (bool first = true; start < stack.size(); first = false) {
    std::size_t end = stack.find("\r\n", start);
    if (end == std::string::npos) end = stack.size();
    // An empty entry stops the loop, so "a\r\nb" gives 'a' and 'b' but "a\r\n\r\nb" gives only
    // 'a'; a trailing CRLF simply ends the text.
    if (end == start) break;
    lines.push_back(labelled(first ? "Stack" : "", "'" + stack.substr(start, end - start) + "'"));
    start = end + 2;
  }
}

// The lines of an error block. Fields the platform's error does not carry are written as unset.
std::vector<std::string> errorLines(const rt::Error& error) {
  const std::string rule(20, '-');
  const std::string noValue = rt::AsString(rt::Value());
  std::vector<std::string> lines = {
      std::string(23, '*') + "ERROR" + std::string(32, '*'),
      kRunTimeVersion,
      rt::DToC(rt::Today()) + " " + rt::Time(),
      " ",
      "Error Object created:",
      rule,
      labelled("SubSystem", error.subSystem),
      labelled("SubCode", rt::AsString(error.subCode)),
      labelled("GenCode", rt::genCodeText(error.genCode)),
  };
  // The entries are joined with CRLF so addStackLines can split them again; an empty callStack
  // adds no stack line.
  std::string stack;
  for (std::size_t i = 0; i < error.callStack.size(); ++i)
    stack += (i > 0 ? "\r\n" : "") + error.callStack[i];
  addStackLines(lines, stack);
  if (error.subCode == kSubCodeOfException) {
    lines.push_back(labelled("ExceptionCode", hex32(error.osCode)));
    lines.push_back(labelled("ExceptionFlags", hex32(0)));
    lines.push_back(labelled("ExceptionAddress", hex32(0)));
    lines.push_back(labelled("ParamNumber", "0"));
    lines.push_back(labelled("ExceptionInfo", hex32(0)));
  } else {
    lines.push_back(labelled("OsCode", rt::AsString(error.osCode)));
    lines.push_back(labelled("ArgType", noValue));
    lines.push_back(labelled("FuncPtr", "0"));
    lines.push_back(labelled("ArgNum", "0"));
    lines.push_back(labelled("FuncSym", noValue));
  }
  // Severity is written one above its underlying value, so an enumerator of 0 shows as 1.
  const std::pair<const char*, std::string> fields[] = {
      {"Severity", rt::AsString(static_cast<int>(error.severity) + 1)},
      {"CanDefault", rt::AsString(error.canDefault)},
      {"CanRetry", rt::AsString(error.canRetry)},
      {"CanSubstitute", rt::AsString(error.canSubstitute)},
      {"Operation", error.operation},
      {"Description", error.description},
      {"FileName", error.fileName},
      {"Tries", rt::AsString(error.tries)},
      {"FileHandle", "0"},
      {"SubCodeText", ""},
      {"Arg", noValue},
      {"ArgTypeReq", noValue},
      {"MaxSize", "0"},
      {"SubstituteType", noValue},
      {"CallFuncSym", noValue},
  };
  for (const auto& [name, value] : fields) lines.push_back(labelled(name, value));
  lines.push_back(rule);
  return lines;
}

// The registry lookup of WebServerLogFolder; raises where paths cannot be mapped.
std::string webServerLogFolder() {
  const char* hive = "HKEY_LOCAL_MACHINE";
  const char* key = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters";
  // Without this key the result is empty, and logName then falls back to the current drive root.
  if (!rt::RegistryKeyExists(hive, key)) return {};
  std::optional<std::string> value = rt::RegistryValue(hive, key, "LogFileDirectory");
  // A missing, empty or overlong value gives System32\LogFiles under the Windows folder.
  if (!value || value->empty() || value->size() >= kRegistryBuffer)
    return rt::WindowsDir() + "System32\\LogFiles";
  const std::string marker = "%SYSTEMROOT%";
  // The marker is matched case-insensitively, and text before it is dropped:
  // "%systemroot%\System32\LogFiles" with SystemRoot "C:\Windows" gives
  // "C:\Windows\System32\LogFiles"; without SystemRoot, "c:\winnt" is used.
  const std::size_t at = rt::upperAscii(*value).find(marker);
  if (at == std::string::npos) return *value;
  const char* systemRoot = std::getenv("SystemRoot");
  return (systemRoot ? std::string(systemRoot) : "c:\\winnt") + value->substr(at + marker.size());
}

}  // namespace

std::string ProgramFileName(bool full) {
  std::error_code ec;
  // When the link cannot be read, name stays empty and both forms return "".
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string name;
  if (!ec) {
    try {
      name = rt::windowsPath(exe);
    } catch (const rt::RuntimeError&) {  // no drive map: the host name as it stands
      name = exe.string();
      std::replace(name.begin(), name.end(), '/', '\\');
    }
  }
  // Without a backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
  return full ? name : name.substr(name.rfind('\\') + 1);
}

std::string FolderOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  // "C:\app\x.exe" gives "C:\app\".
  return std::string(slash == std::string_view::npos ? path : path.substr(0, slash + 1));
}

std::string WebServerLogFolder() {
  try {
    return webServerLogFolder();
  } catch (const rt::RuntimeError&) {  // no registry or folder to be found: as without the key
    return {};
  }
}

LogFile::LogFile(const rt::Value& name, const rt::Value& serverLog, const rt::Value& append)
    : serverPath_(FolderOfPath(ProgramFileName(true))) {
  // A non-logic value means true; this is set before prepare, which reads it.
  append_ = append.isLogic() ? append.logic() : true;
  try {
    // If logName or prepare raises, log2File_ is cleared, so DebugMsg writes to standard error;
    // fName_ keeps whatever was assigned before the raise.
    fName_ = logName(name, serverLog.isLogic() && serverLog.logic());
    prepare();
  } catch (const rt::RuntimeError&) {  // a name that cannot be mapped: standard error
    log2File_ = false;
  }
}

std::string LogFile::logName(const rt::Value& name, bool serverLog) const {
  std::string base = ProgramFileName(true);
  if (name.isString() && !name.string().empty())
    base =
        name.string().find('\\') != std::string::npos ? name.string() : serverPath_ + name.string();
  const std::size_t separator = base.rfind('\\');
  // fileStart keeps the backslash itself, so the server-log name below is the folder followed by
  // "\name".
  const std::size_t fileStart = separator == std::string::npos ? 0 : separator;
  std::size_t dot = base.rfind('.');
  // A dot before the last backslash belongs to a folder, so it is ignored: "C:\a.b\tax" becomes
  // "C:\a.b\tax.log".
  if (dot != std::string::npos && separator != std::string::npos && dot < separator)
    dot = std::string::npos;
  // "C:\app\tax.exe" gives "C:\app\tax.log".
  if (!serverLog) return dot == std::string::npos ? base + ".log" : base.substr(0, dot + 1) + "log";
  std::string folder = WebServerLogFolder();
  if (folder.empty()) folder = currentDriveRoot();
  // For "C:\app\tax.exe", a folder "C:\logs" gives "C:\logs\tax.log", and the drive root "C:"
  // gives "C:\tax.log"; without a dot, the length runs to the end of base.
  return folder + base.substr(fileStart, dot - fileStart) + ".log";
}

void LogFile::prepare() {
  std::error_code ec;
  rt::FileHandle file;
  // A failed check (ec set) makes exists give false, so the file is then created.
  if (!std::filesystem::exists(rt::hostPath(fName_), ec)) {
    file = createLog(fName_);
  } else if (append_) {
    file = openLog(fName_);
  } else {
    // The backup name is derived only once, and a name already set through BackupName is kept.
    if (backupName_.empty()) {
      const std::size_t dot = fName_.rfind('.');
      backupName_ = dot == std::string::npos ? fName_ + ".bak" : fName_.substr(0, dot + 1) + "bak";
    }
    // The old log is copied before createLog empties it.
    rt::FileCopy(fName_, backupName_);
    file = createLog(fName_);
  }
  // A log that did not open still counts as file logging when rt::NetErr() is true.
  log2File_ = file.valid() || rt::NetErr();
}

bool LogFile::DebugMsg(std::string_view text) {
  // Each message ends in CRLF; a failed write returns false and does not fall back to standard
  // error.
  if (log2File_) return appendToFile(fName_, std::string(text) + "\r\n");
  std::cerr << text << std::endl;
  // On standard error, the result only tells whether the text was non-empty.
  return !text.empty();
}

LogFile& LogFile::DumpError(const rt::Error& error) {
  std::string block;
  for (const std::string& line : errorLines(error)) block += line + "\r\n";
  appendToFile(fName_, block);
  return *this;
}

const std::string& LogFile::FName(const rt::Value& name) {
  // Assigning a name does not run prepare again; the next message simply appends to the new name.
  if (name.isString()) fName_ = name.string();
  return fName_;
}

const std::string& LogFile::BackupName(const rt::Value& name) {
  if (name.isString()) backupName_ = name.string();
  return backupName_;
}

bool LogFile::Append(const rt::Value& on) {
  if (on.isLogic()) append_ = on.logic();
  return append_;
}

bool LogFile::Log2File(const rt::Value& on) {
  if (on.isLogic()) log2File_ = on.logic();
  return log2File_;
}

std::string LogFile::LogPath() const {
  const std::size_t slash = fName_.rfind('\\');
  // "C:\logs\tax.log" gives "C:\logs", without the trailing backslash that FolderOfPath keeps.
  return slash == std::string::npos ? fName_ : fName_.substr(0, slash);
}

}  // namespace app
