#pragma once
// A plain-text log: one line per message and a block of lines per error, in a file named after
// the program (or a given name), optionally in the web server's log folder. Without a usable
// log file, messages go to the debugger output (standard error). Each message opens the file,
// appends and closes it; a file held by another process is retried ten times, 1 ms apart.
// Nothing here raises: a name that cannot be mapped to a host file counts as one that cannot
// be opened.

#include <string>
#include <string_view>

#include "platform/rt/error.h"
#include "platform/rt/value.h"

namespace app {

// The running program file as a Windows-style name (through the drive map; a host path with
// backslashes where it lies under no drive root). Without `full`, the part after its last "\".
std::string ProgramFileName(bool full);
// The text up to and including its last "\"; the text unchanged when it holds none.
std::string FolderOfPath(std::string_view path);
// The web server's log folder named in the registry stand-in; "" when its key is missing.
std::string WebServerLogFolder();

class LogFile {
 public:
  // name: a file name (with a "\" it stands as given, otherwise it lies in the program folder);
  // without one, the program file's name. Its extension becomes "log". serverLog: the log lies
  // in the web server's log folder, or on the current drive's root when the registry names
  // none. append (default true): an existing log is continued; otherwise it is copied to a
  // ".bak" file and emptied. Arguments of another type count as not given.
  explicit LogFile(const rt::Value& name = {}, const rt::Value& serverLog = {},
                   const rt::Value& append = {});

  // Writes the text as one line; true when something was written.
  bool DebugMsg(std::string_view text);
  // Appends a block of lines describing the error to the log file, whatever Log2File says.
  LogFile& DumpError(const rt::Error& error);

  // Assigning takes a text (FName, BackupName) or a logic value (Append, Log2File) and gives
  // the property's value afterwards.
  const std::string& FName() const { return fName_; }
  const std::string& FName(const rt::Value& name);
  const std::string& BackupName() const { return backupName_; }
  const std::string& BackupName(const rt::Value& name);
  bool Append() const { return append_; }
  bool Append(const rt::Value& on);
  bool Log2File() const { return log2File_; }
  bool Log2File(const rt::Value& on);
  // The program file's folder, ending in "\".
  const std::string& ServerPath() const { return serverPath_; }
  // FName up to its last "\".
  std::string LogPath() const;

 private:
  // The log file's name: the given name or the program file's, with the extension "log".
  std::string logName(const rt::Value& name, bool serverLog) const;
  void prepare();

  std::string fName_;
  std::string backupName_;
  std::string serverPath_;
  bool log2File_ = false;
  bool append_ = true;
};

}  // namespace app
