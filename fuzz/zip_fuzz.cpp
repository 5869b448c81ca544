// Checks the input as an archive and extracts its "*.dbf" members into a scratch folder: a
// status for any damage, never a crash, and never a file outside that folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/ole/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path archive = fuzz::writeInput("input.zip", data, size);
  const fs::path dest = fuzz::scratch() / "out";
  fs::remove_all(dest);
  fs::create_directories(dest);
  ole::checkArchive(archive);
  const std::string pattern = "*.dbf";
  ole::extractFiles(archive, {&pattern, 1}, dest);
  return 0;
}
