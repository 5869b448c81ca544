#pragma once
// A scratch folder for one fuzzing process, and writing an input into it. The folder goes when
// the process ends through exit (libFuzzer's end after -runs or -max_total_time); one left by a
// process that crashed goes when the next fuzzing process starts.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

inline constexpr std::string_view kScratchPrefix = "taxsync_fuzz_";

// Removes the scratch folders whose process is gone.
inline void removeLeftScratch(const std::filesystem::path& temp) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kScratchPrefix)) continue;
    pid_t pid = 0;
    const char* digits = name.data() + kScratchPrefix.size();
    const auto [end, failed] = std::from_chars(digits, name.data() + name.size(), pid);
    if (failed != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
  }
}

class Scratch {
 public:
  Scratch() {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    removeLeftScratch(temp);
    folder_ = temp / (std::string(kScratchPrefix) + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

inline const std::filesystem::path& scratch() {
  static const Scratch folder;
  return folder.folder();
}

inline std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
  auto path = scratch() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path.string();
}

}  // namespace fuzz
