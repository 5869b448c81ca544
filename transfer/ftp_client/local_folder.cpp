#include "transfer/ftp_client/local_folder.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"

namespace transfer {
namespace {

// The "." or ".." entry of a listing: a folder with the date and time of its change.
ListingEntry dotEntry(const std::string& name) {
  ListingEntry entry{name, 0, {}, "", "D"};
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return entry;
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  entry.date = rt::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  entry.time = clock;
  return entry;
}

// A link may lead out of the drives: that folder cannot be entered, and the previous one
// stays (the root of C: where that lay under no drive either).
void stayInDrives(const std::string& previous) {
  if (rt::CurDrive().empty() && rt::hasDrive(previous)) rt::DirChange(previous);
  if (!rt::CurDrive().empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(rt::driveRoot('C'), ec);
  rt::DirChange("C:\\");
}

}  // namespace

std::string currentFolder() {
  const std::string drive = rt::CurDrive();
  return (drive.empty() ? "\\" : drive + ":\\") + rt::CurDir();
}

void enterLocalFolder(const std::string& folder) {
  const std::string previous = currentFolder();
  if (rt::hasDrive(folder))
    rt::DirChange(folder);
  else if (!folder.empty() && !rt::isPathSeparator(folder.front()))
    enterLocalSubfolder(rt::ansiToUtf8(folder));
  stayInDrives(previous);
}

void enterLocalSubfolder(const std::string& hostName) {
  const std::string previous = currentFolder();
  if (hostName != ".." || !rt::isRootFolder(currentFolder())) {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::current_path(ec) / hostName, ec);
  }
  stayInDrives(previous);
}

std::vector<ListingEntry> localListing() {
  std::vector<ListingEntry> listing;
  if (!rt::isRootFolder(currentFolder())) listing = {dotEntry("."), dotEntry("..")};
  for (ListingEntry& entry : toListing(rt::Directory("*.*", "D")))
    listing.push_back(std::move(entry));
  return listing;
}

}  // namespace transfer
