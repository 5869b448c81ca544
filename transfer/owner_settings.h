#pragma once
// The program's settings as the main window holds them (read once at start, replaced by the
// settings dialog) and hands them down to the windows it owns: the data folder and database
// driver of "Dulex.Ini", the town name and FTP account of "Tax.Ini".

#include <string>

namespace transfer {

struct Settings {
  std::string TaxDbfPath;  // data folder, ending in a separator (tables::ReadDataFolder)
  std::string TaxDriver;
  std::string TownName;
  std::string ServerIP;  // FTP server, optionally with ":port"
  std::string PassWord;
  std::string UserName;
  bool TaxIniUnread = false;  // Tax.Ini was there and could not be read: what it holds is unknown
};

// The program folder's settings file: town name, FTP server and the accounts.
inline constexpr const char* kTaxIni = "Tax.Ini";
// kTaxIni in the program folder (rt::WorkDir()).
std::string TaxIniPath();

// The settings the windows of this layer read of the window that owns them (the main window),
// as it holds them at the moment they are needed.
class SettingsOwner {
 public:
  virtual ~SettingsOwner() = default;
  virtual std::string TaxDbfPath() const = 0;
  virtual std::string TownName() const = 0;
  virtual std::string ServerIP() const = 0;
};

}  // namespace transfer
