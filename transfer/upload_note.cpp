/*
 * Keeps the note file beside the local archive. The constructor reads it once and sorts its lines
 * into working names of this account and other lines, which are kept as read. add and drop change
 * the account's list and write the whole file again.
 */
#include "transfer/upload_note.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace transfer {
namespace {

// A note larger than this is not one the program wrote: nothing of it is read.
constexpr std::uintmax_t kMaxNote = 64 << 10;

// A line with a control character other than tab, such as NUL or ESC, is skipped and so is not
// written back.
bool plainLine(const std::string& line) {
  return std::ranges::none_of(line, [](unsigned char c) { return c < 0x20 && c != '\t'; });
}

}  // namespace

UploadNote::UploadNote(const std::filesystem::path& local, std::string account,
                       std::vector<std::string> workingNames)
    : path_(local.parent_path() / (local.filename().string() + ".uploading")),
      account_(std::move(account)),
      workingNames_(std::move(workingNames)) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  // A note that is missing, cannot be sized, or is over 64 KiB leaves both lists empty. Any later
  // write replaces that file.
  if (ec || size > kMaxNote) return;
  std::ifstream in(path_, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || !plainLine(line)) continue;
    // named stays empty for a line of another account. A line whose name is not among
    // workingNames_ goes to otherLines_. A working name noted twice is taken once.
    const std::string prefix = account_ + "\t";
    const std::string named = line.starts_with(prefix) ? line.substr(prefix.size()) : "";
    if (std::ranges::find(workingNames_, named) == workingNames_.end())
      otherLines_.push_back(line);
    else if (!isOwn(named))
      own_.push_back(named);
  }
}

bool UploadNote::isOwn(const std::string& working) const {
  return std::ranges::find(own_, working) != own_.end();
}

void UploadNote::add(const std::string& working) {
  if (isOwn(working)) return;
  own_.push_back(working);
  write();
}

void UploadNote::drop(const std::string& working) {
  // Nothing is written unless a name was actually removed.
  if (std::erase(own_, working) > 0) write();
}

// Written whole each time; a note that cannot be written leaves the upload as it goes.
void UploadNote::write() const {
  std::error_code ec;
  // When nothing is left to note, the file is removed instead of being left empty. A failed remove
  // is ignored.
  if (own_.empty() && otherLines_.empty()) {
    std::filesystem::remove(path_, ec);
    return;
  }
  // Other lines come first, then "account<TAB>name" lines in the form the constructor parses.
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  for (const std::string& line : otherLines_) out << line << "\n";
  for (const std::string& working : own_) out << account_ << "\t" << working << "\n";
}

}  // namespace transfer
