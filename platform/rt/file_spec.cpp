/*
 * Implements FileSpec's setters, which keep a name as four parts that FullPath() joins back, and
 * Find(), which tests the joined name on disk. FullPath(name) takes off a drive letter and colon,
 * splits the folder at the last slash or backslash, and passes the rest to FileName.
 */
#include "platform/rt/file_spec.h"

#include <cctype>
#include <filesystem>

#include "platform/rt/paths.h"

namespace rt {

void FileSpec::Drive(std::string_view drive) {
  drive_ = drive;
  if (drive_.size() == 1) drive_ += ':';
}

void FileSpec::Path(std::string_view path) {
  path_ = path;
  if (!path_.empty() && !isPathSeparator(path_.back())) path_ += '\\';
}

void FileSpec::FileName(std::string_view name) {
  // The last dot decides, so "a.b.DBF" gives "a.b" and ".DBF", and "Dave." gives "Dave" and ".".
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    fileName_ = name;
    return;
  }
  fileName_ = name.substr(0, dot);
  extension_ = name.substr(dot);
}

void FileSpec::Extension(std::string_view extension) {
  extension_ = extension;
  if (!extension_.empty() && extension_.front() != '.') extension_.insert(0, 1, '.');
}

void FileSpec::FullPath(std::string_view name) {
  drive_.clear();
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    drive_ = name.substr(0, 2);
    name.remove_prefix(2);
  }
  std::size_t slash = name.find_last_of("\\/");
  std::size_t split = slash == std::string_view::npos ? 0 : slash + 1;
  path_ = name.substr(0, split);
  // FileName keeps the old extension when the name has no dot, so both are cleared first.
  fileName_.clear();
  extension_.clear();
  FileName(name.substr(split));
}

bool FileSpec::Find() const {
  std::string full = FullPath();
  if (fileName_.empty() && extension_.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(hostPath(full), ec);
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace rt
