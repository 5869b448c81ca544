#pragma once
// The local file of a download. The bytes go to a new file beside the target (never through
// a symbolic link, never over another file), which takes the target's place only once the
// download is whole; a failed download leaves no part of itself behind.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/rt/files.h"

namespace transfer {

class LocalDownload {
 public:
  // The file for `name` in `folder` (Windows style). Name comes from a server listing and
  // must be a plain file name of that folder; none, with the reason, otherwise.
  static std::unique_ptr<LocalDownload> Create(const std::string& folder, const std::string& name,
                                               std::string& error);
  ~LocalDownload();
  LocalDownload(const LocalDownload&) = delete;
  LocalDownload& operator=(const LocalDownload&) = delete;

  bool Write(const char* data, std::size_t size);
  // Closes the file; with keep it replaces the target, otherwise it is removed. False, with
  // the reason in Error(), when the target was not replaced although asked.
  bool Finish(bool keep);
  const std::string& Error() const { return error_; }

 private:
  LocalDownload() = default;
  bool fail(const std::string& what);

  rt::FileHandle file_;
  std::filesystem::path part_;
  std::filesystem::path target_;
  std::string error_;
};

}  // namespace transfer
