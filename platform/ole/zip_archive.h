#pragma once
// Zip archives on libzip: what the zip control does for its actions. Each action gives no
// error (an empty rt::Error) or an error of subsystem "ZIP" whose sub code is its ZipStatus,
// with the archive, the member or the file at fault in fileName and the operating system's
// code where it refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/rt/error.h"

namespace ole {

// The zip control's Status after an action. 0 is success; each failure has its own code.
enum class ZipStatus : int16_t {
  Ok = 0,
  NoArchive = 1,      // the archive does not exist or cannot be opened
  NotZip = 2,         // not a zip archive, or its directory is damaged or truncated
  BadMember = 3,      // a member does not read to its end, fails its CRC, inflates past its
                      // declared size, or is encrypted
  SourceMissing = 4,  // a file to compress does not exist or is not a readable file
  WriteFailed = 5,    // the archive or an extracted file could not be written
  UnsafeName = 6,     // a matching member is named with an absolute path, a drive or "..",
                      // or two matching members have one base name (letter case ignored)
  NoDestination = 7,  // the extraction folder does not exist
  BadRequest = 8,     // no archive or no file named, or an action the control does not know
  NoSpace = 9,        // the declared sizes of the members exceed the destination's free space
  Stopped = 10,       // the caller stopped the action (KeepGoing): nothing is left of it
};

// Asked between the blocks a long action reads (some tens of kilobytes): false stops the
// action there.
using KeepGoing = std::function<bool()>;

// The status an action's error carries: Ok for none.
ZipStatus zipStatus(const rt::Error& error);
// An error equals the status it carries.
inline bool operator==(const rt::Error& error, ZipStatus status) {
  return zipStatus(error) == status;
}

// One file to compress: where it is and the name it gets in the archive.
struct ZipSource {
  std::filesystem::path file;
  std::string name;
};

// Writes the archive anew from the files, deflated. The old archive is replaced only when the
// new one is complete.
rt::Error compressFiles(const std::filesystem::path& archive, std::span<const ZipSource> files);

// None only when the archive opens and every member reads to its end with a good CRC.
rt::Error checkArchive(const std::filesystem::path& archive, const KeepGoing& keepGoing = {});

// Extracts the members whose base name matches one of the wildcard patterns (rt::wildcardMatch)
// flat into the folder dest. The archive is refused when a matching member has an unsafe name,
// when two share a base name (letter case ignored), or when their declared sizes exceed the
// free space of dest. All or nothing: the files appear only once every one is complete, and
// nothing is written outside dest; a stopped extraction leaves nothing.
rt::Error extractFiles(const std::filesystem::path& archive, std::span<const std::string> patterns,
                       const std::filesystem::path& dest, const KeepGoing& keepGoing = {});

}  // namespace ole
