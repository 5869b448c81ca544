#include "platform/net/part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/free_name.h"
#include "platform/net/part_note.h"
#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"
#include "platform/rt/store_refusal.h"

namespace net {
namespace {

constexpr std::size_t kBatch = 64 << 10;  // bytes gathered before they go to the file

// Why the system refused the download's file, naming the file it replaces (never the working
// file): "Cannot write C:\\Taxes\\Merge\\x.zip: its folder's drive is full (No space left on
// device); free space on its folder's drive, then download again", or the system's words alone
// where the user cannot mend the cause.
std::string refusalText(const std::string& action, const std::filesystem::path& target, int code) {
  std::string text = action + " " + rt::windowsPath(target) + ": ";
  if (const auto refused = rt::storeRefusal(code, "its folder"))
    return text + refused->what + " (" + rt::systemErrorText(code) + "); " + refused->toDo +
           ", then download again";
  return text + rt::systemErrorText(code);
}

}  // namespace

rt::Result<std::unique_ptr<PartFile>> PartFile::Create(const std::filesystem::path& target) {
  std::unique_ptr<PartFile> file(new PartFile);
  file->target_ = target;
  RemoveStaleParts(target);
  // Made new (never opened through what stands there: a file, a folder, a link).
  const auto made = FreeName(target.string(), ".part", [&](const std::string& part) {
    file->fd_ = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return file->fd_ < 0 && errno == EEXIST;
  });
  if (!made || file->fd_ < 0) {
    const int code = errno;
    rt::Error error =
        rt::makeError(rt::EG_CREATE, "BASE", "Create", refusalText("Cannot create", target, code),
                      rt::windowsPath(target));
    error.osCode = code;
    return error;
  }
  file->part_ = *made;
  // Locked while it is written and noted, so that the next download of the target removes it
  // should this one never finish; a file that cannot be locked goes unnoted.
  if (const auto identity = IdentityOf(file->fd_); identity && LockPart(file->fd_)) {
    NotePart(target, file->part_, *identity);
    file->noted_ = true;
  }
  return file;
}

PartFile::~PartFile() {
  if (fd_ >= 0) Finish(false);
}

bool PartFile::fail() {
  error_ = refusalText("Cannot write", target_, errno);
  return false;
}

bool PartFile::Write(const char* data, std::size_t size) {
  if (!error_.empty()) return false;
  pending_.append(data, size);
  written_ += static_cast<int64_t>(size);
  return pending_.size() < kBatch || flush();
}

bool PartFile::flush() {
  const char* data = pending_.data();
  std::size_t size = pending_.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  pending_.clear();
  return true;
}

bool PartFile::Finish(bool keep) {
  if (fd_ < 0) return false;
  bool ok = !keep || (error_.empty() && flush());
  if (noted_) ForgetPart(part_);  // while its lock still tells it from an unfinished one
  if (::close(fd_) != 0 && keep && ok) ok = fail();
  fd_ = -1;
  if (keep && ok && ::rename(part_.c_str(), target_.c_str()) != 0) ok = fail();
  if (!keep || !ok) ::unlink(part_.c_str());
  return keep && ok;
}

}  // namespace net
