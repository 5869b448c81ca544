/*
 * Reads and writes the program settings: the data folder and driver through the tables code, and
 * the town name, server, user and password from Tax.Ini. A town name is checked as a later start
 * would read it back. StoredTownName trims the same blanks the profile read drops, and
 * CheckTownName compares against that read-back form. The password is protected before any key is
 * written.
 */
#include "app/settings.h"

#include <cerrno>

#include "platform/net/command_text.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/secret.h"
#include "platform/rt/strings.h"
#include "tables/core/data_location.h"
#include "transfer/save_refusal.h"
#include "transfer/stored_password.h"
#include "transfer/town_name.h"
#include "transfer/unread_settings.h"

namespace app {
namespace {

using transfer::TellIfNotRead;

constexpr std::size_t kValueLimit = 99;          // what a 100-byte profile buffer holds
constexpr std::size_t kStoredSecretLimit = 512;  // a protected 99-character password fits

}  // namespace

Settings ReadSettings() {
  const std::string taxIni = TaxIniPath();
  Settings settings;
  settings.TaxDbfPath = tables::ReadDataFolder();
  settings.TaxDriver = tables::ReadDriver();
  settings.TownName = rt::GetPrivateProfileString("Owner", "TownName", kDefaultTownName, taxIni);
  settings.ServerIP = rt::GetPrivateProfileString("Defaults", "IP", "", taxIni);
  // readPassword cuts the password to kValueLimit characters.
  settings.PassWord = readPassword(taxIni);
  settings.UserName = rt::GetPrivateProfileString("Owner", "UserName", "", taxIni);
  const std::string goOn = "start the program again. Until then the program works with ";
  const std::string dulexIni = rt::WindowsDir() + std::string(tables::kDulexIni);
  // The result for Dulex.Ini is only reported. Only the Tax.Ini result is kept, as TaxIniUnread.
  TellIfNotRead(nullptr, "Settings", dulexIni, rt::readProfileFile(dulexIni),
                goOn + "the data folder " + settings.TaxDbfPath + " and the driver " +
                    settings.TaxDriver + ".");
  settings.TaxIniUnread =
      TellIfNotRead(nullptr, "Settings", taxIni, rt::readProfileFile(taxIni),
                    goOn + "the town name " + settings.TownName +
                        " and no FTP account; File Setup asks before it saves over the file.");
  return settings;
}

std::string StoredTownName(std::string_view typed) {
  constexpr std::string_view kAround = " \t";  // what Tax.Ini drops around a value it reads
  // For example, " \tAbc Town \t" gives "Abc Town". An input made only of blanks and tabs gives an
  // empty string.
  const std::size_t first = typed.find_first_not_of(kAround);
  if (first == std::string_view::npos) return {};
  // The length runs from the first non-blank character to the last one, both included.
  return std::string(typed.substr(first, typed.find_last_not_of(kAround) - first + 1));
}

rt::Result<> CheckTownName(std::string_view typed) {
  const std::string stored = StoredTownName(typed);
  // Read through a 100-byte buffer, as a later start reads it. Any difference from stored means
  // the value would not come back unchanged.
  const std::string read = rt::profileValueAsRead(stored, kValueLimit + 1);
  auto refused = [](std::string why) {
    return rt::makeError(rt::EG_ARG, "BASE", "CheckTownName", std::move(why));
  };
  // The length is checked before the read-back comparison, so a long name gets the length message.
  if (stored.size() > kValueLimit)
    return refused("The Municipal Name has " + std::to_string(stored.size()) +
                   " characters; Tax.Ini keeps " + std::to_string(kValueLimit) +
                   " of them, so after a restart it would name another archive. Shorten it to " +
                   std::to_string(kValueLimit) + " characters.");
  if (read != stored)  // the quotes around it
    return refused("The Municipal Name " + stored + " would be read back from Tax.Ini as " + read +
                   ": Tax.Ini drops the quotes around a value, so after a restart it would name "
                   "another archive. Type it without the quotes around it.");
  // The last check is made on the value as it will be read.
  return transfer::checkTownName(read);
}

std::optional<std::string> AccountRefusal(const Settings& settings) {
  net::FtpEndpoint account;
  account.host = settings.ServerIP;
  account.user = settings.UserName;
  account.password = settings.PassWord;
  // When no field is named, the account fits and nothing is returned.
  const std::optional<std::string> field = net::unfitEndpointField(account);
  if (!field) return std::nullopt;
  return net::unsentValueText(*field, "under File Setup");
}

rt::Result<> SaveSettings(const Settings& settings, bool keepStoredPassword) {
  const std::string ini = TaxIniPath();
  std::string password;
  try {  // before anything is written: a key that cannot be used leaves the file as it was
    // With keepStoredPassword, protect is not called and password stays empty and unused.
    if (!keepStoredPassword) password = rt::protect(rt::AllTrim(settings.PassWord));
  } catch (const rt::RuntimeError& e) {
    rt::Error error = e.error();
    error.description += " (" + error.fileName + ")";
    return error;
  }
  // The && chain stops at the first failed write. Keys written before it stay written, and later
  // keys are not written.
  const bool saved =
      rt::WritePrivateProfileString("Owner", "TownName", StoredTownName(settings.TownName), ini) &&
      (keepStoredPassword || rt::WritePrivateProfileString("Owner", "PassWord", password, ini)) &&
      rt::WritePrivateProfileString("Owner", "UserName", rt::AllTrim(settings.UserName), ini) &&
      rt::WritePrivateProfileString("Defaults", "IP", settings.ServerIP, ini);
  if (saved) return {};
  // errno is captured right after the failed write, before the message building below can change
  // it.
  const int code = errno;
  rt::Error error = rt::makeError(rt::EG_WRITE, "BASE", "SaveSettings",
                                  transfer::settingsNotSavedWhy(ini, code), ini);
  error.osCode = code;
  return error;
}

std::string StoredPassword(const std::string& iniFile) {
  // The buffer is larger than kValueLimit because the protected form of a password is longer than
  // the password itself.
  return rt::GetPrivateProfileString("Owner", "PassWord", "", iniFile, kStoredSecretLimit + 1);
}

std::string readPassword(const std::string& iniFile) {
  // The result is cut to 99 characters, matching what the 100-byte profile buffer holds for the
  // other values.
  return transfer::ReadStoredPassword(StoredPassword(iniFile), iniFile).substr(0, kValueLimit);
}

}  // namespace app
