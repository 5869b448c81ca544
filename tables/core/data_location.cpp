/*
 * Reads the data folder and the driver name from the settings file. Each result is kept in a
 * file-level cache that the getters fill and ResetDataLocation empties.
 */
#include "tables/core/data_location.h"

#include <string_view>

#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/strings.h"

namespace tables {
namespace {

// An empty cache means not yet read, so an empty setting is read again on every call.
std::string dataFolderCache;
std::string driverCache;

std::string normalDataFolder(std::string_view setting) {
  std::string folder = rt::AllTrim(setting);
  // "C:\Taxes" becomes "C:\Taxes\", while "" stays empty.
  if (!folder.empty() && !rt::isPathSeparator(folder.back())) folder += '\\';
  return folder;
}

}  // namespace

std::string ReadDataFolder() {
  // The third argument is the default used by the profile read.
  return normalDataFolder(
      rt::GetPrivateProfileString("Directories", "TaxData", "C:\\Taxes\\", kDulexIni));
}

std::string ReadDriver() {
  // The driver is returned untrimmed.
  return rt::GetPrivateProfileString("DataDrivers", "TaxData", "DBFNTX", kDulexIni);
}

std::string GetDaveDbfPath() {
  if (dataFolderCache.empty()) dataFolderCache = ReadDataFolder();
  return dataFolderCache;
}

std::string GetDaveDriver() {
  if (driverCache.empty()) driverCache = ReadDriver();
  return driverCache;
}

void ResetDataLocation() {
  dataFolderCache.clear();
  driverCache.clear();
}

}  // namespace tables
