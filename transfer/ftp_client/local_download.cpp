#include "transfer/ftp_client/local_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/rt/paths.h"

namespace transfer {
namespace {

std::string hexSuffix() {
  static std::mt19937 random{std::random_device{}()};
  char text[16];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(random() & 0xffffff));
  return text;
}

}  // namespace

std::unique_ptr<LocalDownload> LocalDownload::Create(const std::string& folder,
                                                     const std::string& name, std::string& error) {
  if (!rt::isPlainFileName(name)) {
    error = "Not a plain file name: " + name;
    return nullptr;
  }
  std::unique_ptr<LocalDownload> created(new LocalDownload);
  LocalDownload& download = *created;
  download.target_ = rt::hostPath(folder + "\\" + name);
  for (int attempt = 0; attempt < 100 && !download.file_.valid(); ++attempt) {
    download.part_ = download.target_;
    download.part_ += "." + hexSuffix() + ".part";
    download.file_ = rt::FileHandle(
        ::open(download.part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!download.file_.valid() && errno != EEXIST) break;
  }
  if (!download.file_.valid()) {
    error = "Cannot create " + download.part_.string() + ": " + std::strerror(errno);
    download.part_.clear();
    return nullptr;
  }
  return created;
}

LocalDownload::~LocalDownload() {
  if (!part_.empty()) Finish(false);
}

bool LocalDownload::fail(const std::string& what) {
  error_ = what + ": " + std::strerror(errno);
  return false;
}

bool LocalDownload::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(file_.fd(), data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail("Cannot write " + part_.string());
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool LocalDownload::Finish(bool keep) {
  if (part_.empty()) return false;
  bool ok = true;
  if (::close(file_.release()) != 0 && keep) ok = fail("Cannot write " + part_.string());
  if (keep && ok && ::rename(part_.c_str(), target_.c_str()) != 0)
    ok = fail("Cannot write " + target_.string());
  if (!keep || !ok) ::unlink(part_.c_str());
  part_.clear();
  return keep && ok;
}

}  // namespace transfer
