/*
 * Gives a test its own temporary root. The constructor makes a unique folder with program and tmp
 * subfolders and points environment variables into it through setEnv, which records each
 * variable's earlier value. The destructor replays those records in reverse and deletes the
 * folder. drive, write and readFile are helpers for files under the root.
 */
#include "tests/support/temp_root.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {
namespace fs = std::filesystem;

TempRoot::TempRoot() {
  std::string pattern = (fs::temp_directory_path() / "taxsync-test-XXXXXX").string();
  // The throw comes before any variable is changed, so there is nothing to restore.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
  fs::create_directories(workDir());
  fs::create_directories(tempDir());
  setEnv("TAXSYNC_ROOT", root_.string());
  setEnv("TAXSYNC_WORKDIR", workDir().string());
  setEnv("TMPDIR", tempDir().string());
  setEnv("TAXSYNC_UNC", std::nullopt);
  setEnv("TAXSYNC_WINDIR", std::nullopt);
  setEnv("TAXSYNC_REGISTRY", std::nullopt);
}

TempRoot::~TempRoot() {
  // The reverse order matters when a name was set twice: the last restore applied is the first
  // value saved, the one from before the test.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void TempRoot::setEnv(const std::string& name, const std::optional<std::string>& value) {
  const char* old = std::getenv(name.c_str());
  // A variable that was unset is saved as nullopt, so the destructor unsets it again rather than
  // leaving a value behind.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

fs::path TempRoot::drive(char letter) const {
  // The letter is lowercased, so 'C' and 'c' both give drive_c.
  fs::path folder = root_ / (std::string("drive_") + static_cast<char>(std::tolower(letter)));
  fs::create_directories(folder);
  return folder;
}

fs::path TempRoot::write(const fs::path& file, std::string_view content) const {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A single check after the write catches a file that failed to open as well as a failed write.
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test
