#include "platform/rt/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/rt/code_page.h"
#include "platform/rt/error.h"
#include "platform/rt/symbol.h"

namespace rt {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void unmappable(std::string_view path, std::string what) {
  raise(EG_ARG, "BASE", "hostPath", "path cannot be mapped: " + what, std::string(path));
}

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> splitParts(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (!isPathSeparator(c)) {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(std::move(part));
      part.clear();
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Drops "." and lets ".." remove a part, never one of the first `floor` parts.
std::vector<std::string> clampParts(const std::vector<std::string>& parts, std::size_t floor) {
  std::vector<std::string> out;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (out.size() > floor) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return out;
}

bool isUnc(std::string_view path) {
  return path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]);
}

// The base folder and the parts below it that a Windows-style path names.
struct Mapped {
  fs::path base;
  std::vector<std::string> parts;
};

constexpr std::string_view kVerbatim = "\\\\?\\";

Mapped split(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) unmappable(path, "it holds a NUL byte");
  if (path.starts_with(kVerbatim)) return {fs::path(path.substr(kVerbatim.size())), {}};
  if (hasDrive(path)) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string_view rest = path.substr(2);
    std::vector<std::string> parts;
    if (rest.empty() || !isPathSeparator(rest[0])) {
      if (CurDrive() == std::string(1, letter)) parts = splitParts(CurDir());
    }
    for (std::string& part : splitParts(rest)) parts.push_back(std::move(part));
    return {driveRoot(letter), clampParts(parts, 0)};
  }
  if (isUnc(path)) return {uncRoot(), clampParts(splitParts(path), 2)};
  // A host path as it stands: keep ".." and the like for the host to interpret.
  bool absolute = !path.empty() && isPathSeparator(path[0]);
  return {absolute ? fs::path("/") : fs::path(), splitParts(path)};
}

fs::path join(Mapped mapped) {
  fs::path result = std::move(mapped.base);
  for (const std::string& part : mapped.parts) result /= ansiToUtf8(part);
  return result;
}

// True when the host name `utf8` reads as `part` (code page 1252) without regard to case.
// A name with characters the page lacks never matches: its "?" stand-ins would make
// "Привет.txt" read as "??????.txt".
bool namesMatch(std::string_view utf8, const std::string& part) {
  if (utf8.size() < part.size()) return false;  // a character of the page takes a byte or more
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return iequals(utf8, part);
  const std::string ansi = utf8ToAnsi(utf8);
  if (!iequals(ansi, part)) return false;
  return std::count(ansi.begin(), ansi.end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
}

// The entry of `folder` named like `part` (code page 1252) without regard to case, as the
// host names it (the first in name order).
std::optional<std::string> findCaseless(const fs::path& folder, const std::string& part) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          ::closedir);
  std::optional<std::string> best;
  while (dir) {
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    std::string_view name = entry->d_name;
    if (namesMatch(name, part) && (!best || name < *best)) best = std::string(name);
  }
  return best;
}

// `path` relative to `root` when it lies inside it, as parts.
std::optional<std::vector<std::string>> inside(const fs::path& path, const fs::path& root) {
  fs::path rel = path.lexically_relative(root);
  if (rel.empty()) return std::nullopt;
  std::vector<std::string> parts;
  for (const fs::path& part : rel) {
    if (part == "..") return std::nullopt;
    if (part != "." && !part.empty()) parts.push_back(part.string());
  }
  return parts;
}

// The drive letter (upper case) of a drive folder's name ("drive_c"), or 0 (also for the host
// root's letter, which no folder stands for).
char driveLetter(const std::string& folderName) {
  if (folderName.size() != 7 || !folderName.starts_with("drive_") ||
      !std::isalpha(static_cast<unsigned char>(folderName[6])))
    return 0;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(folderName[6])));
  return letter == kHostRootDrive ? 0 : letter;
}

std::string joinBackslash(const std::vector<std::string>& parts, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) out += (i > from ? "\\" : "") + parts[i];
  return out;
}

// The drive or network name (UTF-8) of an absolute host path ("C:\Taxes", "\\srv\share\x"), when it
// lies under a drive folder (as it lies under the root, or as the folder resolves: a drive may
// be a link) or under the network root.
std::optional<std::string> driveName(const fs::path& full) {
  std::error_code ec;
  fs::path root;
  try {
    root = userRoot();
  } catch (const RuntimeError&) {  // no root: no drives
    return std::nullopt;
  }
  std::vector<std::pair<char, fs::path>> drives;
  for (const fs::path& form : {root, fs::weakly_canonical(root, ec)})
    if (auto parts = inside(full, form); parts && !parts->empty())
      if (char letter = driveLetter(parts->front()))
        drives.emplace_back(letter, form / parts->front());
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (char letter = driveLetter(it->path().filename().string())) {
      std::error_code linkEc;
      drives.emplace_back(letter, fs::weakly_canonical(it->path(), linkEc));
    }
  for (const auto& [letter, folder] : drives)
    if (auto parts = inside(full, folder))
      return std::string(1, letter) + ":\\" + joinBackslash(*parts);
  const fs::path unc = uncRoot();
  for (const fs::path& form : {unc, fs::weakly_canonical(unc, ec)})
    if (auto parts = inside(full, form); parts && !parts->empty())
      return "\\\\" + joinBackslash(*parts);
  return std::nullopt;
}

// The working folder's name: its drive name, else its host path with "/" turned into "\".
std::string workingFolderName() {
  const fs::path cwd = fs::current_path();
  if (std::optional<std::string> name = driveName(cwd)) return utf8ToAnsi(*name);
  std::string out = utf8ToAnsi(cwd.string());
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string withClosingBackslash(std::string path) {
  if (path.empty() || !isPathSeparator(path.back())) path += '\\';
  return path;
}

// A folder named by an environment variable (host or Windows style), or the fallback.
std::string folderSetting(const char* name, std::string_view fallback) {
  std::string value = envValue(name);
  if (value.empty()) return withClosingBackslash(std::string(fallback));
  return withClosingBackslash(windowsPath(mapPath(utf8ToAnsi(value))));
}

}  // namespace

fs::path userRoot() {
  if (const char* root = std::getenv("TAXSYNC_ROOT")) {
    if (!*root) unmappable("", "TAXSYNC_ROOT is empty");
    return fs::absolute(root);
  }
  std::string home = envValue("HOME");
  if (home.empty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  if (home.empty()) unmappable("", "no home folder for the default root");
  return fs::path(home) / ".taxsync";
}

bool isPathSeparator(char c) {
  return c == '\\' || c == '/';
}

bool hasDrive(std::string_view path) {
  const auto first = static_cast<unsigned char>(path.empty() ? 0 : path[0]);
  return path.size() >= 2 && path[1] == ':' && first < 0x80 && std::isalpha(first);
}

bool isRootFolder(std::string_view folder) {
  if (hasDrive(folder)) return std::all_of(folder.begin() + 2, folder.end(), isPathSeparator);
  return isUnc(folder) && splitParts(folder).size() <= 2;
}

fs::path driveRoot(char letter) {
  if (std::toupper(static_cast<unsigned char>(letter)) == kHostRootDrive) return "/";
  return userRoot() / (std::string("drive_") +
                       static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

std::string driveLetters() {
  std::string letters;
  try {
    std::error_code ec;
    for (fs::directory_iterator it(userRoot(), ec), end; !ec && it != end; it.increment(ec))
      if (char letter = driveLetter(it->path().filename().string()); letter && it->is_directory(ec))
        letters += letter;
  } catch (const RuntimeError&) {  // no root: no drives
  }
  std::sort(letters.begin(), letters.end());
  return letters + kHostRootDrive;
}

fs::path uncRoot() {
  std::string unc = envValue("TAXSYNC_UNC");
  return unc.empty() ? userRoot() / "unc" : fs::absolute(unc);
}

fs::path mapPath(std::string_view path) {
  return join(split(path));
}

namespace {

// The entry of `folder` named `name` (its part in code page 1252 as `part`): the exact one,
// else one named like it without regard to case; none where neither exists.
std::optional<std::string> existingEntry(const fs::path& folder, const std::string& name,
                                         const std::string& part) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / name, ec))) return name;
  return findCaseless(folder, part);
}

}  // namespace

fs::path hostPath(std::string_view path) {
  Mapped mapped = split(path);
  fs::path current = std::move(mapped.base);
  bool exists = true;
  for (const std::string& part : mapped.parts) {
    const std::string name = ansiToUtf8(part);
    std::optional<std::string> found;
    if (exists) found = existingEntry(current, name, part);
    exists = found.has_value();
    current /= found ? *found : name;
  }
  return current;
}

fs::path hostPathIn(const fs::path& folder, std::string_view name) {
  const std::string utf8(name);
  return folder / existingEntry(folder, utf8, utf8ToAnsi(utf8)).value_or(utf8);
}

std::string windowsPath(const fs::path& host) {
  return utf8ToAnsi(windowsPathUtf8(host));
}

std::string windowsPathUtf8(const fs::path& host) {
  const fs::path lexical = fs::absolute(host).lexically_normal();
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(lexical, ec);
  if (ec) canonical = lexical;
  for (const fs::path& full : {lexical, canonical})
    if (std::optional<std::string> name = driveName(full)) return *name;
  std::vector<std::string> parts;
  for (const fs::path& part : lexical.relative_path())
    if (!part.empty()) parts.push_back(part.string());
  return std::string(1, kHostRootDrive) + ":\\" + joinBackslash(parts);
}

std::string shownPath(std::string_view name) {
  try {
    if (std::optional<fs::path> host = verbatimHost(name)) return windowsPath(*host);
    if (!name.empty() && isPathSeparator(name[0]) && !isUnc(name))
      return windowsPath(mapPath(name[0] == '/' ? utf8ToAnsi(name) : std::string(name)));
  } catch (const std::exception&) {  // an unmappable name shows as it stands
  }
  if (!hasDrive(name)) return std::string(name);
  // Repeated separators count as one ("C:\\ZQFTP.INI" at a drive's root): shown as one.
  std::string shown;
  for (char c : name)
    if (!isPathSeparator(c) || shown.empty() || !isPathSeparator(shown.back()))
      shown += c;
    else
      shown.back() = '\\';
  return shown;
}

std::string verbatimPath(const fs::path& host) {
  return std::string(kVerbatim) + host.string();
}

std::optional<fs::path> verbatimHost(std::string_view name) {
  if (!name.starts_with(kVerbatim)) return std::nullopt;
  return fs::path(name.substr(kVerbatim.size()));
}

std::string CurDrive() {
  std::string cwd = workingFolderName();
  return hasDrive(cwd) ? cwd.substr(0, 1) : std::string();
}

std::string CurDir() {
  std::string cwd = workingFolderName();
  std::string_view rest = cwd;
  if (hasDrive(rest)) rest.remove_prefix(2);
  if (!rest.empty() && isPathSeparator(rest[0])) rest.remove_prefix(1);
  return std::string(rest);
}

std::string WorkDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return folderSetting("TAXSYNC_WORKDIR", windowsPath(ec ? fs::current_path() : exe.parent_path()));
}

std::string WindowsDir() {
  return folderSetting("TAXSYNC_WINDIR", "C:\\Windows\\");
}

std::string TempDir() {
  return folderSetting("TMPDIR", windowsPath("/tmp"));
}

std::string TempFileName(std::string_view folder, std::string_view prefix) {
  std::string base = withClosingBackslash(std::string(folder)) +
                     std::string(prefix.substr(0, std::min<std::size_t>(3, prefix.size())));
  unsigned start = std::random_device{}() % 0xFFFF;
  std::string name;
  for (unsigned i = 0; i < 0xFFFF; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", (start + i) % 0xFFFF + 1);
    name = base + hex + ".TMP";
    int fd = ::open(hostPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return name;
}

}  // namespace rt
