#pragma once
// A temporary drive root for one test: makes a fresh folder, points TAXSYNC_ROOT, TMPDIR and
// TAXSYNC_WORKDIR into it, clears TAXSYNC_UNC, TAXSYNC_WINDIR and TAXSYNC_REGISTRY (so their
// defaults fall under the root), and on destruction restores the environment and removes
// the folder.
//
//   test::TempRoot root;
//   auto data = root.drive('c') / "Taxes";   // host folder of "C:\Taxes"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return root_; }
  // Host folder of a drive (created): root/drive_c for 'c'.
  std::filesystem::path drive(char letter = 'c') const;
  // Program folder (WorkDir()) and temporary folder (TempDir()), both created.
  std::filesystem::path workDir() const { return root_ / "program"; }
  std::filesystem::path tempDir() const { return root_ / "tmp"; }
  // Writes a file (creating its folders) and returns its path.
  std::filesystem::path write(const std::filesystem::path& file, std::string_view content) const;
  // Sets an environment variable for the test's lifetime (restored afterwards).
  void setEnv(const std::string& name, const std::optional<std::string>& value);

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Reads a whole file as bytes.
std::string readFile(const std::filesystem::path& file);

}  // namespace test
