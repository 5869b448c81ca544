// Checks the input as an archive and extracts its "*.dbf" members into a scratch folder: a
// status for any damage, never a crash, never a file outside that folder, and nothing partial
// left: a refused extraction leaves the folder empty, a good one only the matching files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/ole/zip_archive.h"
#include "platform/rt/files.h"

namespace {

namespace fs = std::filesystem;

// The scratch folder holds the input and the destination only: a member that climbed out of
// the destination lands there.
void checkNothingOutside(const fs::path& dest) {
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzz::scratch()))
    if (entry.path() != dest && entry.path().filename() != "input.zip") __builtin_trap();
}

void checkExtracted(const fs::path& dest, bool refused, const std::string& pattern) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dest)) {
    const bool plainFile = entry.is_regular_file() && !entry.is_symlink();
    if (refused || !plainFile || !rt::wildcardMatch(pattern, entry.path().filename().string()))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path archive = fuzz::writeInput("input.zip", data, size);
  const fs::path dest = fuzz::scratch() / "out";
  fs::remove_all(dest);
  fs::create_directories(dest);
  ole::checkArchive(archive);
  const std::string pattern = "*.dbf";
  const rt::Error status = ole::extractFiles(archive, {&pattern, 1}, dest);
  checkNothingOutside(dest);
  checkExtracted(dest, status.genCode != 0, pattern);
  return 0;
}
