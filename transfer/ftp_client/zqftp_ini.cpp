/*
 * Reads and writes ZQFTP.INI in the current folder and encodes its DIRECTORY value. Writing goes
 * key by key through WriteIniString. Reading loads the whole text once with readFtpSetupFile and
 * cuts each value out with iniSectionKey and ReadIniKeyValue, so ftpSetupOf gives one string per
 * entry of kFtpSetupKeys, in that order. leaveOutUnfitValues screens a setup that was read,
 * decoding a "bytes:" folder with settingFolderBytes, which undoes folderSetting.
 */
#include "transfer/ftp_client/zqftp_ini.h"

#include <cerrno>

#include "platform/net/command_text.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/secret.h"
#include "platform/rt/strings.h"
#include "transfer/ftp_client/local_folder.h"
#include "transfer/save_refusal.h"
#include "transfer/stored_password.h"

namespace transfer {

std::string ftpSetupPath() {
  return currentFolder() + "\\ZQFTP.INI";
}

void createFtpSetupFile(const std::string& file) {
  if (!rt::File(file)) rt::MemoWrit(file, "[FTP]");
}

bool WriteFtpSetupIni(const std::string& file, const FtpSetup& setup) {
  // An array of at most one element is refused before anything is written. An array shorter than
  // the six keys writes only its own entries, because the loop stops at setup.size().
  if (setup.size() <= 1) return false;
  // A value holding a line end would read back as lines of their own.
  for (const std::string& value : setup)
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      errno = EINVAL;
      return false;
    }
  for (std::size_t i = 0; i < std::size(kFtpSetupKeys) && i < setup.size(); ++i)
    if (!WriteIniString("FTP", kFtpSetupKeys[i], file, setup[i])) return false;
  return true;
}

std::string ftpSetupNotSaved(const std::string& file, int osCode) {
  std::string why;
  // For a file that could not be read, the two specific cases are skipped and the reason comes
  // from settingsNotSavedWhy.
  switch (rt::readProfileFile(file).notRead ? 0 : osCode) {  // what is in the way first
    case ENOENT:
    case ENOTDIR:
      why = "its folder is no longer there; open the window again from a folder that exists";
      break;
    case EINVAL:
      why = "a value holds a line end; remove it, then save again";
      break;
    default:
      why = settingsNotSavedWhy(file, osCode);
  }
  return "The setup could not be saved in " + rt::shownPath(file) + ": " + why + ".";
}

bool WriteIniString(std::string_view section, std::string_view key, const std::string& file,
                    std::string_view value) {
  return rt::WritePrivateProfileString(section, key, value, file);
}

rt::IniText readFtpSetupFile(const std::string& file) {
  return rt::readIniText(rt::hostPath(file));
}

FtpSetup ftpSetupOf(std::string_view text) {
  FtpSetup setup;
  for (const char* key : kFtpSetupKeys) setup.push_back(iniSectionKey(text, "FTP", key));
  return setup;
}

FtpSetup ReadFtpSetupIni(const std::string& file) {
  return ftpSetupOf(readFtpSetupFile(file).text);
}

std::string ReadIniSectionKey(std::string_view section, std::string_view key,
                              const std::string& file) {
  return iniSectionKey(readFtpSetupFile(file).text, section, key);
}

std::string iniSectionKey(std::string_view text, std::string_view section, std::string_view key) {
  const std::string header = "[" + rt::Upper(section) + "]";
  // Only the first "[FTP]" counts, matched as written in upper case, so a header "[ftp]" in the
  // file is not found.
  const std::size_t at = text.find(header);
  if (at == std::string::npos) return "";
  std::string_view body = text.substr(at + header.size());
  // The section body ends at the next "[" anywhere, which is why folderSetting never writes one
  // into a value.
  body = body.substr(0, body.find('['));
  return ReadIniKeyValue(body, key, "");
}

std::string ReadIniKeyValue(std::string_view sectionText, std::string_view key,
                            std::string_view defaultValue) {
  // For example, key "user " gives "USER=", and for the body "\r\nUSER=bob\r\n" the value read is
  // "bob".
  const std::string pattern = rt::Upper(rt::RTrim(key)) + "=";
  const std::size_t at = sectionText.find(pattern);
  if (at == std::string::npos) return std::string(defaultValue);
  std::string_view value = sectionText.substr(sectionText.find('=', at) + 1);
  return std::string(value.substr(0, value.find_first_of("\r\n")));
}

std::string ReadIniString(std::string_view section, std::string_view key, const std::string& file) {
  return rt::GetPrivateProfileString(section, key, "", file, 260);
}

namespace {
constexpr std::string_view kFolderBytes = "bytes:";
constexpr std::size_t kDirectory = 2;  // the setup array's folder
}  // namespace

std::string leaveOutUnfitValues(FtpSetup& setup, const std::string& file) {
  std::string named;
  int count = 0;
  // Fields with an empty name, USEHTTP's, are skipped. When the User ID and the Server are unfit,
  // named becomes "the User ID, the Server", and the last ", " is then replaced to give "the User
  // ID and the Server".
  for (std::size_t i = 0; i < setup.size() && i < std::size(kFtpSetupFields); ++i) {
    const std::optional<std::string> bytes =
        i == kDirectory ? settingFolderBytes(setup[i]) : std::nullopt;
    if (!*kFtpSetupFields[i] || net::fitsCommand(bytes ? *bytes : setup[i])) continue;
    setup[i].clear();
    named += (count++ == 0 ? "the " : ", the ") + std::string(kFtpSetupFields[i]);
  }
  if (count == 0) return {};
  if (const std::size_t last = named.rfind(", "); last != std::string::npos)
    named.replace(last, 2, " and ");
  const bool one = count == 1;
  return rt::shownPath(file) + " holds a tab, a line end or another control character in " + named +
         ", which an FTP command cannot carry. " + (one ? "The field was" : "The fields were") +
         " left empty and nothing of " + (one ? "it" : "them") + " is sent: type " +
         (one ? "it" : "them") + " again, then click Save Setup.";
}

std::string folderSetting(const std::string& text, const std::string& bytes, bool textGivesBytes) {
  // A text that gives the bytes back and holds no "[" is kept as it stands, for example "/data".
  if (textGivesBytes && text.find('[') == std::string::npos) return text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string setting(kFolderBytes);
  for (const unsigned char c : bytes) {
    // Printable ASCII other than "%" and "[" passes unchanged. A space is not above ' ', so "/a b"
    // becomes "bytes:/a%20b", and every byte above 0x7E is escaped the same way.
    if (c > ' ' && c < 0x7f && c != '%' && c != '[') {
      setting += static_cast<char>(c);
    } else {
      setting += '%';
      setting += kHex[c >> 4];
      setting += kHex[c & 0x0f];
    }
  }
  return setting;
}

std::optional<std::string> settingFolderBytes(std::string_view setting) {
  if (!setting.starts_with(kFolderBytes)) return std::nullopt;
  const auto digit = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  std::string bytes;
  for (std::size_t i = kFolderBytes.size(); i < setting.size(); ++i) {
    if (setting[i] != '%') {
      bytes += setting[i];
      continue;
    }
    // A "%" needs two hex digits after it, in either letter case. A "%4" at the end or a "%G1"
    // makes the whole value unreadable (nullopt). "bytes:/a%20b" gives "/a b".
    const int high = i + 2 < setting.size() ? digit(setting[i + 1]) : -1;
    const int low = high >= 0 ? digit(setting[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return bytes;
}

std::string protectPassword(std::string_view plain) {
  return rt::protect(plain);
}

std::string unprotectPassword(std::string_view stored) {
  return ReadStoredPassword(stored, "ZQFTP.INI");
}

}  // namespace transfer
