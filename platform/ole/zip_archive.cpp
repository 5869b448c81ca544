/*
 * Carries out the zip control's three actions on libzip, returning an rt::Error built by zipError
 * instead of throwing. Reading goes through openForReading and readMember, which streams a member
 * in 64 KiB blocks and lets Stops ask the caller between blocks. Extraction chooses the matching
 * members and checks their names and total declared size. It then writes each one into a TempFile
 * beside its final name and renames them all only after every one is complete. Compression checks
 * the sources up front and leaves the writing of the new archive to zip_close.
 */
#include "platform/ole/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <set>
#include <string_view>

#include "platform/ole/zip_error.h"
#include "platform/rt/code_page.h"
#include "platform/rt/files.h"
#include "platform/rt/strings.h"

namespace ole {
namespace fs = std::filesystem;

namespace {

// Discards instead of closing: an archive freed by this deleter writes nothing, so an early return
// from compressFiles leaves the old archive as it was.
struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

// An archive opened for reading, or why not.
struct OpenedZip {
  ZipPtr zip;
  rt::Error error;
};

rt::Error noArchive(const char* operation, const fs::path& archive, int osCode) {
  return zipError(ZipStatus::NoArchive, operation, "The archive does not exist or cannot be opened",
                  archive.string(), osCode);
}

rt::Error notZip(const char* operation, const fs::path& archive) {
  return zipError(ZipStatus::NotZip, operation,
                  "Not a zip archive, or its directory is damaged or truncated", archive.string());
}

OpenedZip openForReading(const char* operation, const fs::path& archive) {
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec))
    return {nullptr, noArchive(operation, archive, ec.value())};
  // libzip would take an empty file for an empty archive
  if (fs::file_size(archive, ec) == 0) return {nullptr, notZip(operation, archive)};
  int code = 0;
  // ZIP_CHECKCONS makes libzip check the archive's consistency as it opens, so a damaged directory
  // is refused here as NotZip.
  ZipPtr zip(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (zip) return {std::move(zip), {}};
  // Only a failed open or a missing file counts as NoArchive, and errno is read at once for the
  // open case. Every other libzip code is NotZip.
  if (code == ZIP_ER_OPEN) return {nullptr, noArchive(operation, archive, errno)};
  if (code == ZIP_ER_NOENT) return {nullptr, noArchive(operation, archive, ENOENT)};
  return {nullptr, notZip(operation, archive)};
}

// The member at index, as the archive names it.
std::string memberName(zip_t* zip, zip_uint64_t index) {
  const char* name = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
  return name ? name : "#" + std::to_string(index);
}

rt::Error badMember(const char* operation, const fs::path& archive, zip_t* zip,
                    zip_uint64_t index) {
  return zipError(ZipStatus::BadMember, operation,
                  "A member of " + archive.filename().string() +
                      " does not read to its end, fails its CRC, inflates past its declared size "
                      "or is encrypted",
                  memberName(zip, index));
}

// Asks the caller between blocks whether to go on, and keeps a stop.
class Stops {
 public:
  explicit Stops(const KeepGoing& keepGoing) : keepGoing_(keepGoing) {}
  // True once the caller has said to stop.
  bool asked() { return stopped_ = stopped_ || (keepGoing_ && !keepGoing_()); }
  bool stopped() const { return stopped_; }
  static rt::Error error(const char* operation, const fs::path& archive) {
    return zipError(ZipStatus::Stopped, operation, "Stopped before its end", archive.string());
  }

 private:
  const KeepGoing& keepGoing_;
  bool stopped_ = false;
};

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
    // Counting past stat.size catches a member that inflates beyond its header. A member declaring
    // 100 bytes that yields 65536 fails on its first block.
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
  // Backslashes are turned into slashes first, so a name written with backslashes is judged like
  // one with slashes.
  std::string name = normalSeparators(member);
  if (name.empty() || name.front() == '/') return false;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return false;
  std::string_view rest = name;
  // Each slash-separated segment is compared whole: a/../b is refused at its second segment, while
  // a/..b or ... pass.
  while (!rest.empty()) {
    auto slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return false;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return true;
}

std::string memberBaseName(std::string_view member) {
  std::string name = normalSeparators(member);
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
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
    if (fd_ < 0) osCode_ = errno;
    if (fd_ >= 0) {
      // mkstemp creates the file readable only by its owner. The umask can only be read by setting
      // it, so it is set and restored, and the file gets the mode an ordinary new file would: 0666
      // less the mask.
      mode_t mask = umask(0);
      umask(mask);
      fchmod(fd_, 0666 & ~mask);
    }
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    // An uncommitted file, including one whose commit failed, is removed, so an early return
    // leaves no temporary behind.
    if (!committed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool valid() const { return fd_ >= 0; }
  int osCode() const { return osCode_; }  // why the operating system refused
  bool write(const char* data, std::size_t size) {
    // ::write may write less than asked, so the loop continues from where it stopped until all is
    // written or a call fails.
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        osCode_ = errno;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool commit(const fs::path& target) {
    int fd = fd_;
    // fd_ is cleared before close so that the destructor never closes it a second time, even when
    // close or rename fails.
    fd_ = -1;
    if (close(fd) != 0 || rename(path_.c_str(), target.c_str()) != 0) {
      osCode_ = errno;
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  fs::path path_;
  int fd_ = -1;
  int osCode_ = 0;
  bool committed_ = false;
};

// Bytes free for this user in the folder.
zip_uint64_t freeSpace(const fs::path& folder) {
  struct statvfs info {};
  // A folder that cannot be queried reports 0 free bytes, so any extraction with a nonzero
  // declared size is refused as NoSpace. f_bavail counts the blocks available to an unprivileged
  // user.
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<zip_uint64_t>(info.f_bavail) * info.f_frsize;
}

// The members to extract: those whose base name matches a pattern, each with its index.
struct Wanted {
  zip_uint64_t index;
  std::string base;
};

constexpr const char* kCompress = "compressFiles";
constexpr const char* kExtract = "extractFiles";

rt::Error sourceMissing(const fs::path& file, int osCode) {
  return zipError(ZipStatus::SourceMissing, kCompress,
                  "The file to compress does not exist or cannot be read", file.string(), osCode);
}

rt::Error cannotWrite(const char* operation, const fs::path& file, int osCode) {
  return zipError(ZipStatus::WriteFailed, operation, "Cannot write " + file.filename().string(),
                  file.string(), osCode);
}

// Which members to extract, or why the archive is refused: an unsafe name, or two members
// that would land on one name (letter case ignored).
rt::Error chooseMembers(zip_t* zip, const fs::path& archive, std::span<const std::string> patterns,
                        std::vector<Wanted>& wanted) {
  std::set<std::string> seen;
  zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* member = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    if (!member) return notZip(kExtract, archive);
    std::string base = memberBaseName(member);
    // Only members whose base name matches are checked, so an unsafe or duplicate name among the
    // others does not refuse the archive. Folder entries have an empty base name and are skipped.
    if (base.empty() || !matchesAny(patterns, base)) continue;
    if (!isSafeMemberName(member))
      return zipError(ZipStatus::UnsafeName, kExtract,
                      "A member of " + archive.filename().string() +
                          " is named with an absolute path, a drive or \"..\"",
                      member);
    // Names are compared in upper case: dir/a.txt and A.TXT both give A.TXT, and the second one is
    // refused.
    if (!seen.insert(rt::Upper(base)).second)
      return zipError(
          ZipStatus::UnsafeName, kExtract,
          "Two members of " + archive.filename().string() + " have the base name " + base, member);
    wanted.push_back({index, std::move(base)});
  }
  return {};
}

// The declared sizes must fit in the destination's free space.
rt::Error checkSpace(zip_t* zip, const fs::path& archive, const std::vector<Wanted>& wanted,
                     const fs::path& dest) {
  zip_uint64_t total = 0;
  bool overflow = false;
  for (const auto& member : wanted) {
    zip_stat_t stat;
    if (zip_stat_index(zip, member.index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
      return notZip(kExtract, archive);
    total += stat.size;
    // Unsigned addition wraps, leaving the total below the size just added. That is how overflow
    // is detected, and the message then leaves out the meaningless total.
    overflow = overflow || total < stat.size;
  }
  const zip_uint64_t free = freeSpace(dest);
  if (!overflow && total <= free) return {};
  return zipError(ZipStatus::NoSpace, kExtract,
                  "The members of " + archive.filename().string() + " need " +
                      (overflow ? "" : std::to_string(total) + " bytes, ") + "more than the " +
                      std::to_string(free) + " bytes free in the folder",
                  dest.string());
}

rt::Error extractMember(zip_t* zip, const fs::path& archive, const Wanted& member,
                        const fs::path& dest, TempFile& temp, Stops& stops) {
  // A temporary file that mkstemp refused is reported against the final name, with mkstemp's
  // errno.
  if (!temp.valid()) return cannotWrite(kExtract, dest / member.base, temp.osCode());
  bool written = true;
  bool read = readMember(zip, member.index, [&](const char* data, std::size_t size) {
    // Stops is asked before each block is written, so a stop writes nothing more. The variable
    // written records which of the two refused a block.
    return !stops.asked() && (written = temp.write(data, size));
  });
  if (read) return {};
  // This order picks the cause of a failed read: a stop first, then a failed write, and only
  // otherwise a bad member.
  if (stops.stopped()) return Stops::error(kExtract, archive);
  if (!written) return cannotWrite(kExtract, dest / member.base, temp.osCode());
  return badMember(kExtract, archive, zip, member.index);
}

}  // namespace

rt::Error compressFiles(const fs::path& archive, std::span<const ZipSource> files) {
  if (archive.empty() || files.empty())
    return zipError(ZipStatus::BadRequest, kCompress, "No archive or no file named",
                    archive.string());
  // Every source is checked before the archive is opened, so a missing or unreadable file is
  // reported as SourceMissing with the errno captured straight after access.
  for (const auto& source : files) {
    std::error_code ec;
    const bool readable = access(source.file.c_str(), R_OK) == 0;
    const int osCode = readable ? 0 : errno;
    if (!readable || !fs::is_regular_file(source.file, ec))
      return sourceMissing(source.file, osCode);
  }
  int error = 0;
  // libzip writes a temporary file beside the archive and renames it over the old one on close.
  ZipPtr zip(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!zip) {
    // errno is read before any other call can change it, and it is kept only when libzip's code is
    // a system error.
    const int osCode = errno;  // the system's reason, where the failure was the system's
    zip_error_t failure;
    zip_error_init_with_code(&failure, error);
    const bool system = zip_error_system_type(&failure) == ZIP_ET_SYS;
    zip_error_fini(&failure);
    return cannotWrite(kCompress, archive, system ? osCode : 0);
  }
  for (const auto& source : files) {
    // Length -1 takes the file from offset 0 to its end. The data is read only when the archive is
    // closed.
    zip_source_t* data = zip_source_file(zip.get(), source.file.c_str(), 0, -1);
    if (!data) return sourceMissing(source.file, 0);
    // ZIP_FL_OVERWRITE makes a later file with an already used name replace the earlier entry.
    zip_int64_t index = zip_file_add(zip.get(), source.name.c_str(), data, ZIP_FL_OVERWRITE);
    if (index < 0) {
      // A source that zip_file_add did not accept still belongs to the caller and must be freed
      // here.
      zip_source_free(data);
      return cannotWrite(kCompress, archive, 0);
    }
    zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(zip.get()) != 0) {
    zip_error_t* failure = zip_get_error(zip.get());
    const int code = zip_error_code_zip(failure);
    const int osCode =
        zip_error_system_type(failure) == ZIP_ET_SYS ? zip_error_code_system(failure) : 0;
    // The sources are read during zip_close. A file that vanished or failed to read after the
    // first check shows up here as ZIP_ER_OPEN or ZIP_ER_READ and is reported as SourceMissing.
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
      return zipError(
          ZipStatus::SourceMissing, kCompress,
          "A file to compress could not be read: " + rt::fromLocale(zip_error_strerror(failure)),
          archive.string(), osCode);
    return cannotWrite(kCompress, archive, osCode);
  }
  // A successful zip_close frees the archive, so the pointer is released instead of being
  // discarded a second time. After a failed close the archive stays owned and is discarded on
  // return.
  zip.release();  // closed
  return {};
}

rt::Error checkArchive(const fs::path& archive, const KeepGoing& keepGoing) {
  constexpr const char* kCheck = "checkArchive";
  OpenedZip opened = openForReading(kCheck, archive);
  if (!opened.zip) return opened.error;
  zip_t* zip = opened.zip.get();
  zip_int64_t count = zip_get_num_entries(zip, 0);
  Stops stops(keepGoing);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // Each member is read to its end and its data thrown away; only the outcome of the read and
    // the caller's stop matter.
    if (!readMember(zip, index, [&](const char*, std::size_t) { return !stops.asked(); }))
      return stops.stopped() ? Stops::error(kCheck, archive)
                             : badMember(kCheck, archive, zip, index);
  }
  return {};
}

rt::Error extractFiles(const fs::path& archive, std::span<const std::string> patterns,
                       const fs::path& dest, const KeepGoing& keepGoing) {
  std::error_code ec;
  if (archive.empty() || patterns.empty())
    return zipError(ZipStatus::BadRequest, kExtract, "No archive or no member named",
                    archive.string());
  if (!fs::is_directory(dest, ec))
    return zipError(ZipStatus::NoDestination, kExtract, "The extraction folder does not exist",
                    dest.string(), ec.value());
  OpenedZip opened = openForReading(kExtract, archive);
  if (!opened.zip) return opened.error;
  zip_t* zip = opened.zip.get();
  std::vector<Wanted> wanted;
  // Matching no member is not an error: wanted stays empty, and the call returns none with nothing
  // written.
  if (rt::Error error = chooseMembers(zip, archive, patterns, wanted); error.genCode != 0)
    return error;
  if (rt::Error error = checkSpace(zip, archive, wanted, dest); error.genCode != 0) return error;

  // Every member is written beside its name first; the names are taken only when all are whole.
  std::vector<std::unique_ptr<TempFile>> temps;
  Stops stops(keepGoing);
  // Any error while filling the temporary files returns at once, and destroying temps unlinks
  // every file written so far.
  for (const auto& member : wanted) {
    temps.push_back(std::make_unique<TempFile>(dest / member.base));
    if (rt::Error error = extractMember(zip, archive, member, dest, *temps.back(), stops);
        error.genCode != 0)
      return error;
  }
  for (std::size_t i = 0; i < temps.size(); ++i) {
    if (temps[i]->commit(dest / wanted[i].base)) continue;
    // A failed commit removes the members already renamed into place. The temporary files still
    // uncommitted are unlinked as temps is destroyed.
    for (std::size_t done = 0; done < i; ++done) fs::remove(dest / wanted[done].base, ec);
    return cannotWrite(kExtract, dest / wanted[i].base, temps[i]->osCode());
  }
  return {};
}

}  // namespace ole
