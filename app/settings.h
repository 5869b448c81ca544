#pragma once
// The program's settings: the data folder and database driver of "Dulex.Ini" (read only) and
// the town name and FTP account of "Tax.Ini" in the program folder. Read once at start; the
// main window keeps the value and hands it to the windows that use it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/rt/result.h"
#include "transfer/owner_settings.h"

namespace app {

inline constexpr const char* kDefaultTownName = "Zab CO., INC.";

// Defined below the application, so that the windows the main window owns can be handed it.
using Settings = transfer::Settings;

// Both files, with the defaults for what is missing: "C:\Taxes\", "DBFNTX", kDefaultTownName
// and empty account values. A file that is there and cannot be read is said in a box, its
// values taken as missing (TaxIniUnread for Tax.Ini).
Settings ReadSettings();

// Writes the town name and the account to "Tax.Ini": blanks around the town name (tabs too),
// the account name and the password removed, the password protected, the server address as
// typed. Done, or why not: what the system's refusal means and what to do, in the program's
// words ("a folder has that name; ..."), as the error's description. With keepStoredPassword
// the password stored in the file stays as it stands.
rt::Result<> SaveSettings(const Settings& settings, bool keepStoredPassword = false);

// The town name as "Tax.Ini" keeps it and gives it back: without blanks or tabs before or
// after it.
std::string StoredTownName(std::string_view typed);

// Whether the town name typed may be saved, or why not for the user: it is judged as the next
// start reads it back from "Tax.Ini" (99 characters at most, quotes around it dropped), so that
// it names the same archive before and after a restart.
rt::Result<> CheckTownName(std::string_view typed);

// Why the account cannot reach the FTP server, for a box: the server address, user name or
// password holding a control character, which no FTP command carries, that nothing was sent,
// and that it is changed under File Setup; none when the account fits.
std::optional<std::string> AccountRefusal(const Settings& settings);

using transfer::TaxIniPath;

// The FTP password stored in a settings file: protected, or plain text as older files hold it.
// A protected value that cannot be opened reads as empty, and the user is told.
std::string readPassword(const std::string& iniFile);
// The FTP password as the settings file holds it (protected or plain).
std::string StoredPassword(const std::string& iniFile);

}  // namespace app
