#include "transfer/ftp_client/local_folder.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "platform/rt/files.h"
#include "platform/rt/paths.h"

namespace transfer {
namespace {

bool hasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':';
}

bool atDriveRoot(const std::string& folder) {
  return hasDrive(folder) && folder.find_first_not_of("\\/", 2) == std::string::npos;
}

// The "." or ".." entry of a listing: a folder with the date and time of `folder`'s change.
ListingEntry dotEntry(const std::string& name, const std::string& folder) {
  ListingEntry entry{name, 0, {}, "", "D"};
  struct stat st {};
  if (::stat(rt::hostPath(folder).c_str(), &st) != 0) return entry;
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  entry.date = rt::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  entry.time = clock;
  return entry;
}

}  // namespace

std::string currentFolder() {
  const std::string drive = rt::CurDrive();
  return (drive.empty() ? "\\" : drive + ":\\") + rt::CurDir();
}

void enterLocalFolder(const std::string& folder) {
  const std::string current = currentFolder();
  std::string target = folder;
  if (folder.empty())
    target = current;
  else if (!hasDrive(folder) && !rt::isPathSeparator(folder.front()))
    target = current + "\\" + folder;
  if (hasDrive(target)) rt::DirChange(target);
  // A link may lead out of the drives: that folder cannot be entered.
  if (rt::CurDrive().empty() && hasDrive(current)) rt::DirChange(current);
  if (rt::CurDrive().empty()) {
    std::error_code ec;
    std::filesystem::create_directories(rt::driveRoot('C'), ec);
    rt::DirChange("C:\\");
  }
}

std::vector<ListingEntry> localListing(const std::string& folder) {
  std::vector<ListingEntry> listing;
  if (!atDriveRoot(folder)) listing = {dotEntry(".", folder), dotEntry("..", folder + "\\..")};
  const std::string pattern = folder + (folder.ends_with('\\') ? "*.*" : "\\*.*");
  for (ListingEntry& entry : toListing(rt::Directory(pattern, "D")))
    listing.push_back(std::move(entry));
  return listing;
}

}  // namespace transfer
