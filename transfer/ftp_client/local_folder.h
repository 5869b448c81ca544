#pragma once
// The program's current folder as the FTP client's local list names and lists it. The list
// stays inside the drives: "C:\" is as far up as it goes, and a working folder under no drive
// gives way to the root of C:.

#include <string>
#include <vector>

#include "transfer/ftp_client/list_rows.h"

namespace transfer {

// The current folder: drive letter, ":\" and the folder ("C:\Data\Out", "C:\" at a drive's
// root); "\" and the host folder where the working folder lies under no drive.
std::string currentFolder();

// Makes `folder` the program's current folder: a path with a drive as it stands, a name
// ("docs", "..") below the current folder, "" the current folder itself. ".." at a drive's
// root stays there. A folder that cannot be entered leaves the current one, and so does one
// under no drive (a link may lead there); a current folder under no drive gives way to the
// root of C:.
void enterLocalFolder(const std::string& folder);
// The same for a folder of the current one named as the host names it (a list row's real
// name), or "..".
void enterLocalSubfolder(const std::string& hostName);

// The listing of the current folder, files and folders, as Windows gives it: below a drive's
// root it begins with "." and "..", dated as the folder and its parent. Each entry keeps
// its host name beside the name the program shows.
std::vector<ListingEntry> localListing();

}  // namespace transfer
