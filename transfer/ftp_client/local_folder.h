#pragma once
// The program's current folder as the FTP client names it: drive letter, ":\" and the folder
// ("C:\Data\Out", "C:\" at a drive's root); "\" and the host folder where the working folder
// lies under no drive ("\home\ann\taxes").

#include <string>

namespace transfer {

std::string currentFolder();

}  // namespace transfer
