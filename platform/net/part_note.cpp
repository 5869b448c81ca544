#include "platform/net/part_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>

namespace net {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoteName = ".part-files";
constexpr const char* kHeader = "taxsync download working files";

// One noted working file: the name of the file it comes down into, its own name, its identity.
struct Entry {
  std::string target;
  std::string part;
  FileIdentity identity;
};

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

std::optional<std::string> unhex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto digit = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

bool lockWhole(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  while (fcntl(fd, command, &lock) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The folder's note, open and locked for as long as it lives; usable() false where there is
// none that is ours.
class Note {
 public:
  explicit Note(const fs::path& folder) : path_(folder / kNoteName) {
    for (int tries = 0; tries < 10 && fd_ < 0; ++tries) open();
  }
  ~Note() {
    if (fd_ >= 0) ::close(fd_);
  }
  Note(const Note&) = delete;
  Note& operator=(const Note&) = delete;

  bool usable() const { return fd_ >= 0; }
  std::vector<Entry>& entries() { return entries_; }

  // Writes the entries back; the note goes once it names no file.
  void save() {
    if (fd_ < 0) return;
    if (entries_.empty()) {
      ::unlink(path_.c_str());
      return;
    }
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& e : entries_)
      text += hex(e.target) + "\t" + hex(e.part) + "\t" + std::to_string(e.identity.device) + "\t" +
              std::to_string(e.identity.inode) + "\t" + std::to_string(e.identity.born) + "\n";
    if (::ftruncate(fd_, 0) != 0) return;
    (void)!::pwrite(fd_, text.data(), text.size(), 0);
  }

 private:
  // One try: the note open and locked, still the file under its name (another may have
  // removed it meanwhile), and ours.
  void open() {
    bool made = true;
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return;  // gone between the two opens: the next try
    struct stat held {};
    struct stat named {};
    if (!lockWhole(fd, F_WRLCK, F_OFD_SETLKW) || ::fstat(fd, &held) != 0 ||
        !S_ISREG(held.st_mode) || held.st_nlink != 1) {
      ::close(fd);
      return;
    }
    if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
      ::close(fd);
      return;
    }
    std::string text(static_cast<std::size_t>(held.st_size), '\0');
    if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        (!made && !read(text))) {
      ::close(fd);
      return;
    }
    fd_ = fd;
  }

  // Whether the text is a note of ours; its entries are taken.
  bool read(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) return false;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string target, part;
      Entry entry;
      if (!(fields >> target >> part >> entry.identity.device >> entry.identity.inode >>
            entry.identity.born))
        continue;  // a line cut short
      const auto targetName = unhex(target), partName = unhex(part);
      if (!targetName || !partName) continue;
      entry.target = *targetName;
      entry.part = *partName;
      entries_.push_back(std::move(entry));
    }
    return true;
  }

  fs::path path_;
  int fd_ = -1;
  std::vector<Entry> entries_;
};

bool isNamed(const Entry& entry, const fs::path& part) {
  return entry.part == part.filename().string();
}

// What stands under a noted name: the noted file (open read-only in `fd`), another, or none.
enum class Standing { Noted, Other, Gone };

Standing standing(const fs::path& path, const FileIdentity& noted, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Standing::Gone : Standing::Other;
  struct stat held {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && IdentityOf(fd) == noted)
    return Standing::Noted;
  ::close(fd);
  fd = -1;
  return Standing::Other;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  identity.inode = status.stx_ino;
  if (status.stx_mask & STATX_BTIME)
    identity.born = status.stx_btime.tv_sec * int64_t{1000000000} + status.stx_btime.tv_nsec;
  return identity;
}

bool LockPart(int fd) {
  return lockWhole(fd, F_WRLCK, F_OFD_SETLK);
}

void NotePart(const fs::path& target, const fs::path& part, const FileIdentity& identity) {
  Note note(part.parent_path());
  if (!note.usable()) return;
  std::erase_if(note.entries(), [&](const Entry& e) { return isNamed(e, part); });
  note.entries().push_back({target.filename().string(), part.filename().string(), identity});
  note.save();
}

void ForgetPart(const fs::path& part) {
  Note note(part.parent_path());
  if (!note.usable()) return;
  std::erase_if(note.entries(), [&](const Entry& e) { return isNamed(e, part); });
  note.save();
}

std::vector<fs::path> RemoveStaleParts(const fs::path& target) {
  std::vector<fs::path> removed;
  const fs::path folder = target.parent_path();
  Note note(folder);
  if (!note.usable()) return removed;
  std::erase_if(note.entries(), [&](const Entry& e) {
    const fs::path part = folder / e.part;
    int fd = -1;
    const Standing stands = standing(part, e.identity, fd);
    if (stands != Standing::Noted) return true;  // gone, or another's file: no longer noted
    bool drop = false;
    // Unlocked: its download ended without finishing. Still the file noted under that name
    // when it goes.
    struct stat held {};
    struct stat named {};
    if (e.target == target.filename().string() && lockWhole(fd, F_RDLCK, F_OFD_SETLK) &&
        ::fstat(fd, &held) == 0 && ::lstat(part.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(part.c_str()) == 0) {
      removed.push_back(part);
      drop = true;
    }
    ::close(fd);
    return drop;
  });
  note.save();
  return removed;
}

}  // namespace net
