#pragma once
// "ZQFTP.INI", the FTP client's settings: section FTP with the keys USER, PASSWORD (kept
// protected), DIRECTORY, SERVER, PROXY and USEHTTP ("1" or "0"), written through the
// profile-string writer and read back by cutting each value out of the whole file's text, read
// through the profile reader (a plain file only, never waited on).
//
// Between the window and the file the six values travel as one array of six strings, in
// the order of the keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/profile.h"

namespace transfer {

using FtpSetup = std::vector<std::string>;

// The keys in the order of the setup array.
inline constexpr const char* kFtpSetupKeys[] = {"USER",   "PASSWORD", "DIRECTORY",
                                                "SERVER", "PROXY",    "USEHTTP"};

// The window's names of the fields the values fill, in the order of the keys (none for
// USEHTTP, a check box).
inline constexpr const char* kFtpSetupFields[] = {"User ID", "Password", "Remote folder",
                                                  "Server",  "Proxy",    ""};

// The file in the current folder: "C:\Data\ZQFTP.INI" ("C:\\ZQFTP.INI" at a drive's root).
std::string ftpSetupPath();
// Creates the file holding only "[FTP]" where none exists.
void createFtpSetupFile(const std::string& file);

// Writes the six keys of section FTP in order; false, writing nothing, for an array of at
// most one element or one whose values hold a line end (errno EINVAL); false, with the
// system's reason in errno, when the file cannot be written.
bool WriteFtpSetupIni(const std::string& file, const FtpSetup& setup);
// Why WriteFtpSetupIni left `file` unsaved, for a box: the file as the program shows it, what
// the system's refusal `osCode` (its errno) means and what to do.
std::string ftpSetupNotSaved(const std::string& file, int osCode);
bool WriteIniString(std::string_view section, std::string_view key, const std::string& file,
                    std::string_view value);

// The file's whole text, read as every INI file is (rt::readIniText): only a plain file.
rt::IniText readFtpSetupFile(const std::string& file);
// The six values, "" for each one missing (or the file not read).
FtpSetup ReadFtpSetupIni(const std::string& file);
FtpSetup ftpSetupOf(std::string_view text);
// One value, cut out of the file's text (iniSectionKey of its text): after the first "[SECTION]"
// (section in upper case) and before the next "[", the text after the first "KEY=" (key without
// trailing blanks, in upper case) up to the line's end (CR LF, LF or a lone CR). Case-sensitive;
// values come back as they stand.
std::string ReadIniSectionKey(std::string_view section, std::string_view key,
                              const std::string& file);
std::string iniSectionKey(std::string_view text, std::string_view section, std::string_view key);
std::string ReadIniKeyValue(std::string_view sectionText, std::string_view key,
                            std::string_view defaultValue);
// The profile-string reader, values cut to 259 characters.
std::string ReadIniString(std::string_view section, std::string_view key, const std::string& file);

// Empties each value that no FTP command can carry (a control character; a "bytes:" folder
// judged by the bytes it names), the password as opened, and says so for a box naming the
// file and the fields; "" when every value fits.
std::string leaveOutUnfitValues(FtpSetup& setup, const std::string& file);

// DIRECTORY holds a server folder by its real name: its text where that gives the server's
// bytes back and holds no "[" (which ends the section for the reader), as older files hold
// it; else "bytes:" and the server's bytes, each byte beyond printable ASCII and each " ",
// "%" and "[" written "%" and two hex digits ("bytes:/%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0").
std::string folderSetting(const std::string& text, const std::string& bytes, bool textGivesBytes);
// The server's bytes a "bytes:" value names; none for any other value (a folder's text).
std::optional<std::string> settingFolderBytes(std::string_view setting);

// The password as stored, and back. A value without the protected form is the password as
// older files hold it; a protected value that cannot be opened is "", and the user is told.
std::string protectPassword(std::string_view plain);
std::string unprotectPassword(std::string_view stored);

}  // namespace transfer
