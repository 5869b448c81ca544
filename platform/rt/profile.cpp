#include "platform/rt/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/symbol.h"

namespace rt {
namespace fs = std::filesystem;

namespace {

// One line of an INI file: its text [begin, end) and its line break up to next.
struct Line {
  std::size_t begin, end, next;
};

enum class Kind { Other, Section, Entry };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;   // section name or key
  std::string_view value;  // value of an entry
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == text.npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Lines end in CR LF, LF or a lone CR, as the Windows profile functions read them.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == text.npos) end = text.size();
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    lines.push_back({begin, end, next});
    begin = next;
  }
  return lines;
}

Parsed parseLine(std::string_view line) {
  line = trim(line);
  if (line.starts_with('[')) {
    std::size_t close = line.find(']');
    return {Kind::Section, trim(line.substr(1, close == line.npos ? line.npos : close - 1)), {}};
  }
  std::size_t eq = line.find('=');
  if (line.starts_with(';') || eq == line.npos || trim(line.substr(0, eq)).empty()) return {};
  return {Kind::Entry, trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// What stands under a name that is no plain file; none for a plain file.
std::optional<IniNotRead::What> notPlain(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  return S_ISDIR(mode)    ? IniNotRead::Folder
         : S_ISFIFO(mode) ? IniNotRead::Pipe
                          : IniNotRead::Device;
}

bool isAbsence(int osCode) {
  return osCode == ENOENT || osCode == ENOTDIR;
}

// The errno a refused read leaves for the writer's caller.
int osCodeOf(const IniNotRead& notRead) {
  switch (notRead.what) {
    case IniNotRead::Folder:
      return EISDIR;
    case IniNotRead::TooLarge:
      return EFBIG;
    case IniNotRead::Unreadable:
    case IniNotRead::NoTarget:
      return notRead.osCode;
    default:
      return EINVAL;
  }
}

// The host file of a profile name: a bare name lies in the Windows folder.
fs::path profileFile(std::string_view file) {
  bool bare = file.find_first_of("\\/:") == file.npos;
  return hostPath(bare ? WindowsDir() + std::string(file) : file);
}

// Where the key's entry is, or where it goes.
struct Place {
  bool sectionFound = false;
  std::optional<Line> entry;  // the key's line
  Line lastInSection{};       // last non-blank line of the section (its header at least)
};

// A UTF-8 file's lines are matched as read: in the program's code page.
Place locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
             std::string_view key, bool utf8 = false) {
  Place place;
  bool inSection = false;
  for (const Line& line : lines) {
    const std::string_view stored = text.substr(line.begin, line.end - line.begin);
    const std::string asRead = utf8 ? utf8ToAnsi(stored) : std::string();
    Parsed parsed = parseLine(utf8 ? std::string_view(asRead) : stored);
    if (parsed.kind == Kind::Section) {
      if (place.sectionFound) break;  // only the first section of the name counts
      inSection = iequals(parsed.name, trim(section));
      place.sectionFound = inSection;
      if (inSection) place.lastInSection = line;
      continue;
    }
    if (!inSection) continue;
    if (!trim(text.substr(line.begin, line.end - line.begin)).empty()) place.lastInSection = line;
    if (parsed.kind == Kind::Entry && iequals(parsed.name, trim(key)) && !place.entry)
      place.entry = line;
  }
  return place;
}

// Writes content to file through a temporary file in the same folder, so that a failed
// write never leaves half a file; an existing file keeps its mode.
bool replaceFile(const fs::path& file, const std::string& content) {
  std::error_code ec;
  fs::path target = fs::exists(file, ec) ? fs::canonical(file, ec) : file;
  if (ec) return false;
  fs::path temp =
      target.parent_path() / (".~" + target.filename().string() + "." + std::to_string(::getpid()));
  ::unlink(temp.c_str());  // left over from a crashed run
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = (::stat(target.c_str(), &st) != 0 || ::fchmod(fd, st.st_mode & 07777) == 0) &&
            ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
            ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int reason = errno;
    ::unlink(temp.c_str());
    errno = reason;
  }
  return ok;
}

// The text with every line ending in CR LF (a last line without an end keeps none), so that
// readers that know only CR LF read every line.
std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const Line& line : splitLines(text)) {
    out.append(text.substr(line.begin, line.end - line.begin));
    if (line.next > line.end) out += "\r\n";
  }
  return out;
}

// What a buffer of bufferSize bytes keeps of a value, its end taking one.
std::string cut(std::string value, std::size_t bufferSize) {
  value.resize(std::min(value.size(), bufferSize ? bufferSize - 1 : 0));
  return value;
}

bool safeText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos;
}

// Where a symbolic link leads through any further links: the first name that is no link.
fs::path linkEnd(fs::path at) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    const fs::path to = fs::read_symlink(at, error);
    if (error) break;
    at = (to.is_absolute() ? to : at.parent_path() / to).lexically_normal();
  }
  return at;
}

// The file's bytes as stored, a byte-order mark and all.
IniText readIniBytes(const fs::path& file) {
  IniText read;
  struct stat st {};
  const auto refused = [&](IniNotRead::What what, int osCode = 0) {
    struct stat own {};
    const bool link = ::lstat(file.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    read.notRead = IniNotRead{what, link, osCode};
    return read;
  };
  if (::stat(file.c_str(), &st) != 0) {
    const int osCode = errno;
    if (!isAbsence(osCode)) return refused(IniNotRead::Unreadable, osCode);
    struct stat own {};
    if (::lstat(file.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return read;
    read.present = true;  // a link to nowhere is no missing file
    read.notRead = IniNotRead{IniNotRead::NoTarget, true, osCode, linkEnd(file)};
    return read;
  }
  read.present = true;
  // Judged before it is opened, and again once open: a pipe or a device is never read.
  if (const auto what = notPlain(st.st_mode)) return refused(*what);
  FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    read.present = !isAbsence(errno);
    return read.present ? refused(IniNotRead::Unreadable, errno) : read;
  }
  if (::fstat(fd.fd(), &st) != 0) return refused(IniNotRead::Unreadable, errno);
  if (const auto what = notPlain(st.st_mode)) return refused(*what);
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refused(IniNotRead::Unreadable, errno);
    if (got == 0) return read;
    read.text.append(buffer, static_cast<std::size_t>(got));
    if (read.text.size() > kIniSizeLimit) {
      read.text.clear();
      return refused(IniNotRead::TooLarge);
    }
  }
}

// Where a write of a file that was not read goes: a link to a file not there yet leads to it
// when its folder is there; nothing else is written over.
std::optional<fs::path> writableUnread(const IniNotRead& notRead) {
  std::error_code error;
  if (notRead.what == IniNotRead::NoTarget && fs::is_directory(notRead.target.parent_path(), error))
    return notRead.target;
  return std::nullopt;
}

}  // namespace

IniText readIniText(const fs::path& file) {
  IniText read = readIniBytes(file);
  if (read.text.starts_with(kUtf8Mark)) {
    read.utf8 = true;
    read.text = utf8ToAnsi(std::string_view(read.text).substr(kUtf8Mark.size()));
  }
  return read;
}

IniText readProfileFile(std::string_view file) {
  return readIniText(profileFile(file));
}

std::optional<std::string> profileValue(const fs::path& hostFile, std::string_view section,
                                        std::string_view key) {
  const IniText read = readIniText(hostFile);
  const std::string& text = read.text;
  std::vector<Line> lines = splitLines(text);
  Place place = locate(text, lines, section, key);
  if (!place.entry) return std::nullopt;
  Parsed parsed = parseLine(
      std::string_view(text).substr(place.entry->begin, place.entry->end - place.entry->begin));
  return std::string(unquote(parsed.value));
}

bool profileHasSection(const fs::path& hostFile, std::string_view section) {
  const std::string text = readIniText(hostFile).text;
  return locate(text, splitLines(text), section, {}).sectionFound;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view file,
                                    std::size_t bufferSize) {
  std::optional<std::string> value = profileValue(profileFile(file), section, key);
  if (!value) {
    std::size_t end = defaultValue.find_last_not_of(' ');
    value = std::string(defaultValue.substr(0, end == defaultValue.npos ? 0 : end + 1));
  }
  return cut(std::move(*value), bufferSize);
}

std::string profileValueAsRead(std::string_view value, std::size_t bufferSize) {
  return cut(std::string(unquote(trim(value))), bufferSize);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view file) {
  std::string_view trimmedKey = trim(key);
  if (!safeText(section) || !safeText(key) || !safeText(value) || trim(section).empty() ||
      section.find(']') != section.npos || trimmedKey.empty() || key.find('=') != key.npos ||
      trimmedKey.starts_with('[') || trimmedKey.starts_with(';')) {
    errno = EINVAL;
    return false;
  }
  fs::path host = profileFile(file);
  const IniText current = readIniBytes(host);
  if (current.notRead) {  // never written over unread
    const std::optional<fs::path> target = writableUnread(*current.notRead);
    if (!target) {
      errno = osCodeOf(*current.notRead);
      return false;
    }
    host = *target;
  }
  std::string_view stored = current.text;
  const bool utf8 = stored.starts_with(kUtf8Mark);
  if (utf8) stored.remove_prefix(kUtf8Mark.size());
  const auto asStored = [utf8](std::string_view text) {
    return utf8 ? ansiToUtf8(text) : std::string(text);
  };
  std::string text = withCrLf(stored);
  const std::string eol = "\r\n";
  std::string entry = asStored(trimmedKey) + "=" + asStored(value);
  std::vector<Line> lines = splitLines(text);
  Place place = locate(text, lines, section, key, utf8);
  if (place.entry) {
    text.replace(place.entry->begin, place.entry->end - place.entry->begin, entry);
  } else if (place.sectionFound) {
    const Line& after = place.lastInSection;
    // After a last line without its end, that line gets one and so does the entry.
    std::string insert = after.next == after.end ? eol + entry + eol : entry + eol;
    text.insert(after.next, insert);
  } else {
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += eol;
    text += "[" + asStored(section) + "]" + eol + entry + eol;
  }
  return replaceFile(host, utf8 ? std::string(kUtf8Mark) + text : text);
}

}  // namespace rt
