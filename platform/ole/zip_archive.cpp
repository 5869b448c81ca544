#include "platform/ole/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <memory>
#include <set>
#include <string_view>

#include "platform/rt/files.h"
#include "platform/rt/strings.h"

namespace ole {
namespace fs = std::filesystem;

namespace {

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

ZipPtr openForReading(const fs::path& archive, ZipStatus& status) {
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec)) {
    status = ZipStatus::NoArchive;
    return nullptr;
  }
  if (fs::file_size(archive, ec) == 0) {  // libzip would take an empty file for an empty archive
    status = ZipStatus::NotZip;
    return nullptr;
  }
  int error = 0;
  ZipPtr zip(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!zip)
    status =
        error == ZIP_ER_OPEN || error == ZIP_ER_NOENT ? ZipStatus::NoArchive : ZipStatus::NotZip;
  return zip;
}

// Reads a member to its end, handing each block to sink; false on a read or CRC failure, when
// the member inflates past its declared size, or when sink refuses a block.
template <class Sink>
bool readMember(zip_t* zip, zip_uint64_t index, Sink&& sink) {
  zip_stat_t stat;
  if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return false;
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(zip, index, 0));
  if (!file) return false;
  char buffer[64 * 1024];
  zip_uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    total += static_cast<zip_uint64_t>(n);
    if (total > stat.size) return false;
    if (!sink(buffer, static_cast<std::size_t>(n))) return false;
  }
}

std::string normalSeparators(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Absolute, drive-prefixed or climbing member names are never extracted.
bool isSafeMemberName(std::string_view member) {
  std::string name = normalSeparators(member);
  if (name.empty() || name.front() == '/') return false;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return false;
  std::string_view rest = name;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return false;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return true;
}

std::string memberBaseName(std::string_view member) {
  std::string name = normalSeparators(member);
  return name.substr(name.rfind('/') + 1);  // empty for a folder entry
}

bool matchesAny(std::span<const std::string> patterns, const std::string& name) {
  for (const auto& pattern : patterns)
    if (rt::wildcardMatch(pattern, name)) return true;
  return false;
}

// A new file beside its final name; it takes that name only when committed.
class TempFile {
 public:
  explicit TempFile(const fs::path& target)
      : path_((target.parent_path() / ("." + target.filename().string() + ".XXXXXX"))) {
    std::string name = path_.string();
    fd_ = mkstemp(name.data());
    path_ = name;
    if (fd_ >= 0) {
      mode_t mask = umask(0);
      umask(mask);
      fchmod(fd_, 0666 & ~mask);
    }
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool valid() const { return fd_ >= 0; }
  bool write(const char* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool commit(const fs::path& target) {
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 || rename(path_.c_str(), target.c_str()) != 0) return false;
    committed_ = true;
    return true;
  }

 private:
  fs::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Bytes free for this user in the folder.
zip_uint64_t freeSpace(const fs::path& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<zip_uint64_t>(info.f_bavail) * info.f_frsize;
}

// The members to extract: those whose base name matches a pattern, each with its index.
struct Wanted {
  zip_uint64_t index;
  std::string base;
};

// Which members to extract, or why the archive is refused: an unsafe name, or two members
// that would land on one name (letter case ignored).
ZipStatus chooseMembers(zip_t* zip, std::span<const std::string> patterns,
                        std::vector<Wanted>& wanted) {
  std::set<std::string> seen;
  zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* member = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    if (!member) return ZipStatus::NotZip;
    std::string base = memberBaseName(member);
    if (base.empty() || !matchesAny(patterns, base)) continue;
    if (!isSafeMemberName(member) || !seen.insert(rt::Upper(base)).second)
      return ZipStatus::UnsafeName;
    wanted.push_back({index, std::move(base)});
  }
  return ZipStatus::Ok;
}

// The declared sizes must fit in the destination's free space.
ZipStatus checkSpace(zip_t* zip, const std::vector<Wanted>& wanted, const fs::path& dest) {
  zip_uint64_t total = 0;
  for (const auto& member : wanted) {
    zip_stat_t stat;
    if (zip_stat_index(zip, member.index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
      return ZipStatus::NotZip;
    total += stat.size;
    if (total < stat.size) return ZipStatus::NoSpace;  // overflow
  }
  return total <= freeSpace(dest) ? ZipStatus::Ok : ZipStatus::NoSpace;
}

ZipStatus extractMember(zip_t* zip, zip_uint64_t index, TempFile& temp) {
  if (!temp.valid()) return ZipStatus::WriteFailed;
  bool written = true;
  bool read = readMember(zip, index, [&](const char* data, std::size_t size) {
    return written = temp.write(data, size);
  });
  if (!read) return written ? ZipStatus::BadMember : ZipStatus::WriteFailed;
  return ZipStatus::Ok;
}

}  // namespace

ZipStatus compressFiles(const fs::path& archive, std::span<const ZipSource> files) {
  if (archive.empty() || files.empty()) return ZipStatus::BadRequest;
  for (const auto& source : files) {
    std::error_code ec;
    if (!fs::is_regular_file(source.file, ec) || access(source.file.c_str(), R_OK) != 0)
      return ZipStatus::SourceMissing;
  }
  int error = 0;
  // libzip writes a temporary file beside the archive and renames it over the old one on close.
  ZipPtr zip(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!zip) return ZipStatus::WriteFailed;
  for (const auto& source : files) {
    zip_source_t* data = zip_source_file(zip.get(), source.file.c_str(), 0, -1);
    if (!data) return ZipStatus::SourceMissing;
    zip_int64_t index = zip_file_add(zip.get(), source.name.c_str(), data, ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      return ZipStatus::WriteFailed;
    }
    zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(zip.get()) != 0) {
    int code = zip_error_code_zip(zip_get_error(zip.get()));
    return code == ZIP_ER_OPEN || code == ZIP_ER_READ ? ZipStatus::SourceMissing
                                                      : ZipStatus::WriteFailed;
  }
  zip.release();  // closed
  return ZipStatus::Ok;
}

ZipStatus checkArchive(const fs::path& archive) {
  ZipStatus status = ZipStatus::Ok;
  ZipPtr zip = openForReading(archive, status);
  if (!zip) return status;
  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (!readMember(zip.get(), static_cast<zip_uint64_t>(i),
                    [](const char*, std::size_t) { return true; }))
      return ZipStatus::BadMember;
  return ZipStatus::Ok;
}

ZipStatus extractFiles(const fs::path& archive, std::span<const std::string> patterns,
                       const fs::path& dest) {
  std::error_code ec;
  if (archive.empty() || patterns.empty()) return ZipStatus::BadRequest;
  if (!fs::is_directory(dest, ec)) return ZipStatus::NoDestination;
  ZipStatus status = ZipStatus::Ok;
  ZipPtr zip = openForReading(archive, status);
  if (!zip) return status;
  std::vector<Wanted> wanted;
  if ((status = chooseMembers(zip.get(), patterns, wanted)) != ZipStatus::Ok) return status;
  if ((status = checkSpace(zip.get(), wanted, dest)) != ZipStatus::Ok) return status;

  // Every member is written beside its name first; the names are taken only when all are whole.
  std::vector<std::unique_ptr<TempFile>> temps;
  for (const auto& member : wanted) {
    temps.push_back(std::make_unique<TempFile>(dest / member.base));
    if ((status = extractMember(zip.get(), member.index, *temps.back())) != ZipStatus::Ok)
      return status;
  }
  for (std::size_t i = 0; i < temps.size(); ++i) {
    if (temps[i]->commit(dest / wanted[i].base)) continue;
    for (std::size_t done = 0; done < i; ++done) fs::remove(dest / wanted[done].base, ec);
    return ZipStatus::WriteFailed;
  }
  return ZipStatus::Ok;
}

}  // namespace ole
