#pragma once
// The local file of a download: the bytes go to target + ".part", made new by this call
// (what stands at that name, a file a killed download left or a planted link, is removed
// first and never followed), which takes the target's place only once the download is
// whole. A download that fails or is abandoned leaves no part of itself, and the earlier
// target stays as it was.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace net {

class PartFile;

// What making a part file gives: the file, or none and why.
struct PartFileCreate {
  std::unique_ptr<PartFile> file;
  std::string error;  // "" when the file was made
};

class PartFile {
 public:
  static PartFileCreate Create(const std::filesystem::path& target);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool Write(const char* data, std::size_t size);
  int64_t Written() const { return written_; }
  // Closes the file; with keep it replaces the target, otherwise it is removed. False, with
  // the reason in Error(), when the target was not replaced although asked.
  bool Finish(bool keep);
  const std::string& Error() const { return error_; }
  const std::filesystem::path& Path() const { return part_; }

 private:
  PartFile() = default;
  bool fail(const std::string& what);

  int fd_ = -1;
  std::filesystem::path part_;
  std::filesystem::path target_;
  int64_t written_ = 0;
  std::string error_;
};

}  // namespace net
