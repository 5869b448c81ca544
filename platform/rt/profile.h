#pragma once
// Profile-string INI files, read and written as the Windows profile functions do.
//
// Sections and keys match without regard to letter case; blanks around keys and values are
// trimmed and matching surrounding quotes (' or ") removed. Lines end in CR LF, LF or a lone
// CR. A file named without a folder
// lives in WindowsDir(). Bytes are kept as they are. Writing changes only the key's line (or
// adds the section and the key) and keeps every other line; the file is written back with
// every line ending in CR LF, whatever ends it had, so readers that know only CR LF read it.
//
// Every INI file is read through readIniText: only a plain file, of at most kIniSizeLimit
// bytes, is read; a pipe, a device or a folder under the name is never opened for reading
// or waited on. A symbolic link to a file that is not there is told apart from no file.
//
// A file that begins with a UTF-8 byte-order mark (as editors save "UTF-8") is UTF-8: its
// lines are read in the program's code page, the mark as nothing; a write keeps the mark and
// writes its entry in UTF-8 as well.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// Why a settings file that is there was not read: what stands under its name instead of a
// plain file, or the system's refusal to read it.
struct IniNotRead {
  enum What { Folder, Pipe, Device, Unreadable, TooLarge, NoTarget } what;
  bool link = false;  // the name is a symbolic link to what stands there
  int osCode = 0;     // the system's reason (Unreadable, NoTarget)
  // NoTarget: the name is a symbolic link (through any links) to this host file, which is not
  // there. A write creates it when its folder is there.
  std::filesystem::path target = {};
};

inline constexpr std::size_t kIniSizeLimit = 1 << 20;

// A settings file's whole text, in the program's code page without a byte-order mark; empty
// for a file that is not there (`present` false) or that was not read (`notRead` says why).
struct IniText {
  bool present = false;
  std::string text;
  std::optional<IniNotRead> notRead;
  bool utf8 = false;  // the file begins with a UTF-8 byte-order mark
};
IniText readIniText(const std::filesystem::path& hostFile);
// readIniText of a file named as the profile functions take it.
IniText readProfileFile(std::string_view file);

// The key's value, or the default when the key, section or file is missing; a present empty
// value reads as empty. The result keeps at most bufferSize - 1 bytes.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view file,
                                    std::size_t bufferSize = 100);

// The value a reader gets back for a key written with `value`: without blanks around it and
// matching surrounding quotes, at most bufferSize - 1 bytes.
std::string profileValueAsRead(std::string_view value, std::size_t bufferSize = 100);

// Sets the key, creating the file and the section when missing; every line it writes ends.
// Through a symbolic link to a file that is not there it creates that file when its folder is
// there; the link stays. False, with the system's reason in errno, when the file cannot be
// written or is there and cannot be read (readIniText says why); false with EINVAL when section,
// key or value holds a line break or NUL (or the key "=", or the section "]"), which would change
// other entries.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view file);

// The value of a key in a host INI file, untruncated; nothing when absent.
std::optional<std::string> profileValue(const std::filesystem::path& hostFile,
                                        std::string_view section, std::string_view key);
// True when a host INI file has the section.
bool profileHasSection(const std::filesystem::path& hostFile, std::string_view section);

}  // namespace rt
