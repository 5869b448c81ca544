#include "tables/core/data_location.h"

#include <string_view>

#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/strings.h"

namespace tables {
namespace {

constexpr std::string_view kSettingsFile = "Dulex.ini";

std::string dataFolderCache;
std::string driverCache;

}  // namespace

std::string NormalDataFolder(std::string_view setting) {
  std::string folder = rt::AllTrim(setting);
  if (!folder.empty() && !rt::isPathSeparator(folder.back())) folder += '\\';
  return folder;
}

std::string GetDaveDbfPath() {
  if (dataFolderCache.empty())
    dataFolderCache = NormalDataFolder(
        rt::GetPrivateProfileString("Directories", "TaxData", "C:\\Taxes\\", kSettingsFile));
  return dataFolderCache;
}

std::string GetDaveDriver() {
  if (driverCache.empty())
    driverCache = rt::GetPrivateProfileString("DataDrivers", "TaxData", "DBFNTX", kSettingsFile);
  return driverCache;
}

void ResetDataLocation() {
  dataFolderCache.clear();
  driverCache.clear();
}

}  // namespace tables
