#pragma once
// Why the system refused to write a settings file (Tax.Ini, ZQFTP.INI, the key file), in the
// program's words: what the refusal means and what to do.

#include <string>

namespace transfer {

// A folder where the file goes, and what to do.
inline constexpr const char* kFolderHasThatName = "a folder has that name";
inline constexpr const char* kRenameOrRemoveTheFolder = "rename or remove the folder";

// "a folder has that name; rename or remove the folder, then save again" for EISDIR; a write
// not allowed, a full drive and a drive's read or write error alike; the system's sentence
// for any other code ("the system refused the write (...)").
std::string settingsNotSavedWhy(int osCode);

}  // namespace transfer
