#pragma once
// The local file of a download: the bytes go to a working file made new by this call, under
// a name no file has (target + ".part", else target + ".1.part", ...: what stands there, the
// user's own file or a planted link, is never opened nor removed), which takes the target's
// place only once the download is whole. A download that fails or is abandoned removes its
// working file and nothing else, and the earlier target stays as it was. One that never ends
// (the program killed under it) leaves its working file, which the next download of the same
// target removes (part_note.h): only a file this program made, no other download is writing,
// and that is still the file it made.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/rt/result.h"

namespace net {

class PartFile {
 public:
  // The new part file, or why it could not be made ("Cannot create <target>: <why>").
  static rt::Result<std::unique_ptr<PartFile>> Create(const std::filesystem::path& target);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Takes the bytes; they reach the file in batches of some tens of KiB (and at Finish), so
  // a refusal of the disk may show a few writes later. False once the file refused.
  bool Write(const char* data, std::size_t size);
  int64_t Written() const { return written_; }  // bytes taken
  // Closes the file; with keep it replaces the target, otherwise it is removed. False, with
  // the reason in Error() (the target named, in the program's words where the user can mend
  // it: a full drive, a file-size limit), when the target was not replaced although asked.
  bool Finish(bool keep);
  const std::string& Error() const { return error_; }
  const std::filesystem::path& Path() const { return part_; }

 private:
  PartFile() = default;
  bool fail();  // "Cannot write <target>: <why>", of errno
  bool flush();

  int fd_ = -1;
  std::filesystem::path part_;
  std::filesystem::path target_;
  int64_t written_ = 0;
  bool noted_ = false;   // in the folder's note of working files
  std::string pending_;  // taken, not yet in the file
  std::string error_;
};

}  // namespace net
