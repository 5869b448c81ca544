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

std::string withSeparator(std::string folder) {
  folder = rt::AllTrim(folder);
  if (!folder.empty() && !rt::isPathSeparator(folder.back())) folder += '\\';
  return folder;
}

}  // namespace

std::string GetDaveDbfPath() {
  if (dataFolderCache.empty())
    dataFolderCache = withSeparator(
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
