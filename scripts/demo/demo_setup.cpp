/*
 * Builds a demo environment on disk. SetUp empties the demo root, creates its folders and writes
 * the ini settings. It then fills the data folder with the home town and part of the first
 * neighbour, and packs each neighbour's full tables into a zip under the FTP root. Windows-style
 * paths reach the host file system through rt::hostPath. useLayout points the run time's
 * environment variables at a layout and resets the table data location.
 */
#include "scripts/demo/demo_setup.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/setup_window.h"
#include "platform/ole/zip_archive.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/secret.h"
#include "scripts/demo/demo_data.h"
#include "tables/core/data_location.h"
#include "tables/data_folder.h"
#include "tables/exchange.h"
#include "tests/support/tables/table_files.h"

namespace demo {
namespace fs = std::filesystem;
namespace {

constexpr const char* kMarker = ".taxsync-demo";
constexpr const char* kDataFolder = "C:\\Taxes\\";
constexpr const char* kStageFolder = "C:\\DemoStage\\";

void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

void setEnv(const char* name, const fs::path& value) {
  // The last argument of 1 makes setenv overwrite an existing value; a failure throws.
  require(setenv(name, value.c_str(), 1) == 0, std::string("cannot set ") + name);
}

// Empties the demo root of an earlier set-up; anything else there is left alone and refused.
void clear(const Layout& layout) {
  fs::create_directories(layout.root);
  const bool empty = fs::is_empty(layout.root);
  // A non-empty root is accepted only if it carries the marker file written below. An unrelated
  // folder is therefore refused before anything is removed.
  require(empty || fs::exists(layout.root / kMarker),
          layout.root.string() + " holds files that are not a demo; choose an empty folder");
  // Only the three demo parts are removed; the marker stays and is rewritten.
  for (const fs::path& part : {layout.drives(), layout.programDir(), layout.ftpRoot()})
    fs::remove_all(part);
  std::ofstream(layout.root / kMarker) << "taxsync demo environment\n";
}

void writeIni(std::string_view section, std::string_view key, std::string_view value,
              std::string_view file) {
  require(rt::WritePrivateProfileString(section, key, value, file),
          "cannot write " + std::string(file));
}

void writeDataFolder(rt::Date today) {
  fs::create_directories(rt::hostPath(kDataFolder));
  test::CreateExchangeTableFiles(kDataFolder, true);
  appendTown(kDataFolder, homeTown(), Years::Both, today);
  // Last year's exchange already brought most of the first neighbour's parcels.
  const Town& earlier = neighbourTowns().front();
  // The first neighbour goes in without its last parcel and with only last year's bills. Its
  // archive therefore brings one new parcel and every current-year bill.
  appendTown(kDataFolder, {earlier.name, earlier.parcels.first(earlier.parcels.size() - 1)},
             Years::LastOnly, today);
  // The back-up packs the roll year under its archive name, so the folder keeps that copy too.
  const std::string data = kDataFolder;
  const tables::ExchangeTable& roll = tables::ExchangeTableOf(tables::kArlmyr);
  fs::copy_file(rt::hostPath(data + std::string(roll.live.fileName)),
                rt::hostPath(data + tables::ArchiveFileName(roll, tables::ArchiveFileUse::Backup)));
  fs::create_directories(rt::hostPath(tables::DownloadFolder(data)));
  fs::create_directories(rt::hostPath(tables::MergeFolder(data)));
}

void writeArchive(const Town& town, const fs::path& archive, rt::Date today) {
  // Each town is staged in its own folder, named after the town under the stage root.
  const std::string stage = std::string(kStageFolder) + std::string(town.name) + "\\";
  fs::create_directories(rt::hostPath(stage));
  test::CreateExchangeTableFiles(stage, false);
  appendTown(stage, town, Years::Both, today);
  std::vector<ole::ZipSource> sources;
  // Each staged live file is stored in the zip under its backup archive name, the same naming the
  // data folder uses for its roll-year copy.
  for (const tables::ExchangeTable& table : tables::ExchangeTables())
    sources.push_back({rt::hostPath(stage + std::string(table.live.fileName)),
                       tables::ArchiveFileName(table, tables::ArchiveFileUse::Backup)});
  require(ole::compressFiles(archive, sources) == ole::ZipStatus::Ok,
          "cannot write " + archive.string());
}

}  // namespace

void useLayout(const Layout& layout) {
  setEnv("TAXSYNC_ROOT", layout.drives());
  setEnv("TAXSYNC_WINDIR", layout.windowsDir());
  setEnv("TAXSYNC_WORKDIR", layout.programDir());
  tables::ResetDataLocation();
}

void SetUp(const Layout& layout, const Settings& settings) {
  // An empty password is refused before anything on disk is touched.
  require(!settings.password.empty(), "the FTP password is empty");
  clear(layout);
  fs::create_directories(layout.windowsDir());
  fs::create_directories(layout.programDir());
  fs::create_directories(layout.ftpRoot() / "Vorna");

  writeIni("Directories", "TaxData", kDataFolder, "Dulex.Ini");
  writeIni("DataDrivers", "TaxData", "DBFNTX", "Dulex.Ini");
  const std::string taxIni = app::TaxIniPath();
  writeIni("Owner", "TownName", homeTown().name, taxIni);
  writeIni("Owner", "UserName", settings.userName, taxIni);
  // The password is written through rt::protect rather than as typed.
  writeIni("Owner", "PassWord", rt::protect(settings.password), taxIni);
  writeIni("Defaults", "IP", settings.serverAddress, taxIni);
  if (!settings.zabftpMdf.empty())
    fs::copy_file(settings.zabftpMdf, layout.programDir() / "Zabftp.MDF");

  writeDataFolder(settings.today);
  for (const Town& town : neighbourTowns())
    writeArchive(town, layout.ftpRoot() / "Vorna" / (std::string(town.name) + ".zip"),
                 settings.today);
  // The staging folder is removed only after every archive has been written; an exception earlier
  // leaves it in place.
  fs::remove_all(rt::hostPath(kStageFolder));
}

}  // namespace demo
