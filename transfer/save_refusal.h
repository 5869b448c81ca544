#pragma once
// Why a settings file (Tax.Ini, Dulex.Ini, ZQFTP.INI, the key file) could not be read or
// written, in the program's words: what is in the way and what to do.

#include <string>

#include "platform/rt/profile.h"

namespace transfer {

// A folder where the file goes, and what to do.
inline constexpr const char* kFolderHasThatName = "a folder has that name";
inline constexpr const char* kRenameOrRemoveTheFolder = "rename or remove the folder";

// What keeps a settings file from being read and what to do: "a named pipe (FIFO) has that
// name", "remove the pipe"; a folder, a device or a socket, a link to one of them, a link
// to a file that is not there (naming it), a file the user may not read, a file too large.
struct InTheWay {
  std::string what;
  std::string toDo;
};
InTheWay inTheWay(const rt::IniNotRead& notRead);

// "a folder has that name; rename or remove the folder, then save again" for EISDIR; a write
// not allowed, a full drive and a drive's read or write error alike; the system's sentence
// for any other code ("the system refused the write (...)").
std::string settingsNotSavedWhy(int osCode);
// Why the settings file `file` (a profile file name) was left unsaved: what is in its way
// where it is there and cannot be read, else what the refusal `osCode` means; what to do,
// then ", then save again".
std::string settingsNotSavedWhy(const std::string& file, int osCode);

}  // namespace transfer
