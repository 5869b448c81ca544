/*
 * Reads and appends texts in a block-structured memo file: a header block holds the next free
 * block number, and each text is a chain of 512-byte blocks ended by 0x1A. write() pads the text
 * with chain(), takes the memo lock in shared mode, places the text at nextFree() and advances the
 * header. read() scans blocks up to the end byte and looks again under the lock before calling the
 * file damaged. syncBatch() forces a batch's texts to disk before records name them.
 */
#include "platform/db/formats/memo_file.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"

namespace db {
namespace {

constexpr char kEndByte = 0x1A;  // a text ends at its first
constexpr size_t kMaxText = 16 << 20;

[[noreturn]] void damaged(const std::string& what, const std::string& path) {
  rt::raise(rt::EG_CORRUPTION, "DBFNTX", "memo", "Damaged memo file: " + what, path);
}

// The text and its end bytes, padded to whole blocks: 0x1A 0x1A, or one 0x1A where that fills
// the last block.
std::string chain(std::string_view text) {
  std::string bytes(text);
  // A 511-byte text needs one end byte to fill its block exactly (511 % 512 == 511). A 510-byte
  // text gets two, making 512. A 512-byte text gets two, making 514, which is padded to 1024.
  bytes.append(text.size() % kMemoBlockSize == kMemoBlockSize - 1 ? 1 : 2, kEndByte);
  bytes.resize((bytes.size() + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize, '\0');
  return bytes;
}

}  // namespace

MemoFile::MemoFile(const std::filesystem::path& path, bool shared, bool readOnly)
    : file_(FileIo::openShared(path, shared, readOnly)), shared_(shared) {
  if (file_.size() < kMemoBlockSize) damaged("file shorter than its header", path.string());
}

void MemoFile::create(const std::filesystem::path& path) {
  std::string header(kMemoBlockSize, '\0');
  put32(header.data(), 1);
  header[16] = 0x03;
  FileIo file = FileIo::create(path);
  file.writeAt(0, header.data(), header.size());
}

uint32_t MemoFile::nextFree() const {
  char h[4];
  if (file_.readAt(0, h, 4) != 4) damaged("header vanished", path());
  uint32_t next = get32(h);
  uint64_t blocks = (file_.size() + kMemoBlockSize - 1) / kMemoBlockSize;
  // The header's number is trusted only when it is at least the file's block count, since a
  // smaller or zero one would put a new text over blocks already in the file. For example, a
  // 1100-byte file has (1100 + 511) / 512 = 3 blocks, so a header saying 2 gives 3.
  return next < 1 || next < blocks ? static_cast<uint32_t>(blocks) : next;
}

std::optional<std::string> MemoFile::readText(uint32_t block) const {
  uint64_t at = static_cast<uint64_t>(block) * kMemoBlockSize;
  std::string text;
  char buf[kMemoBlockSize];
  // Reads one block at a time until a read returns nothing at the end of the file; a text's end
  // byte may fall in any block of its chain.
  for (size_t got; (got = file_.readAt(at, buf, kMemoBlockSize)) > 0; at += got) {
    const char* end = std::find(buf, buf + got, kEndByte);
    text.append(buf, static_cast<size_t>(end - buf));
    if (end != buf + got) return text;
    if (text.size() > kMaxText) damaged("text longer than 16 MB", path());
  }
  return std::nullopt;
}

std::string MemoFile::read(uint32_t block) {
  if (block == 0) damaged("block 0 is the header", path());
  if (std::optional<std::string> text = readText(block)) return std::move(*text);
  if (shared_) {  // a second look once the writers' memo lock is free: one may be writing it
    const bool locked = file_.lockWithin(kMemoLock, 1, false);
    std::optional<std::string> text = readText(block);
    if (locked) file_.unlock(kMemoLock, 1);
    if (text) return std::move(*text);
  }
  if (static_cast<uint64_t>(block) * kMemoBlockSize >= file_.size())
    damaged("block beyond the end of the file", path());
  damaged("text without its end byte", path());
}

std::string MemoFile::readField(std::string_view field) {
  const size_t first = field.find_first_not_of(std::string_view(" \0", 2));
  if (first == field.npos) return {};
  field = field.substr(first, field.find_last_not_of(std::string_view(" \0", 2)) - first + 1);
  uint32_t block = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), block);
  if (error != std::errc() || end != field.data() + field.size())
    damaged("the memo field \"" + std::string(field) + "\" names no block", path());
  return block == 0 ? std::string() : read(block);
}

uint32_t MemoFile::write(std::string_view text) {
  std::string bytes = chain(text);
  RangeLock lock;
  if (shared_ && !(lock = RangeLock(file_, kMemoLock, 1)).held())
    raiseLocked("memo", "Memo file", path());
  uint32_t block = nextFree();
  const uint64_t after = uint64_t{block} + bytes.size() / kMemoBlockSize;
  // Refuses a chain whose end block number would not fit in the header's 32-bit field.
  if (after > UINT32_MAX) damaged("next free block past the last a memo can name", path());
  batchWrote_ = true;
  file_.writeAt(static_cast<uint64_t>(block) * kMemoBlockSize, bytes.data(), bytes.size());
  char h[4];
  put32(h, block + static_cast<uint32_t>(bytes.size() / kMemoBlockSize));
  file_.writeAt(0, h, 4);
  return block;
}

void MemoFile::syncBatch() {
  if (std::exchange(batchWrote_, false)) file_.sync();
}

}  // namespace db
