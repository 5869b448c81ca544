#pragma once
// Where every table class finds its data folder and database driver: section Directories and
// section DataDrivers, key TaxData, of "Dulex.ini" in the Windows folder. Each value is read
// on the first call that finds it non-empty and kept for the rest of the run.

#include <string>
#include <string_view>

namespace tables {

// The office's settings file, in the Windows folder.
inline constexpr std::string_view kDulexIni = "Dulex.ini";

// The data folder, ending in a backslash (one is added when the setting lacks it; blanks
// around it are removed). Default "C:\Taxes\"; an empty setting is returned empty and read
// again at the next call.
std::string GetDaveDbfPath();

// The configured driver name, as read. Default "DBFNTX".
std::string GetDaveDriver();

// The two settings read afresh, as the two functions above first read them: the folder with
// blanks around it removed and a final separator added when it lacks one ("C:\Taxes" gives
// "C:\Taxes\"; "" stays empty).
std::string ReadDataFolder();
std::string ReadDriver();

// Forgets both kept values (tests).
void ResetDataLocation();

}  // namespace tables
