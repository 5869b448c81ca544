#include "platform/db/formats/memo_file.h"

#include <utility>

#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"

namespace db {
namespace {

constexpr std::string_view kEnd = "\x1A\x1A";
constexpr size_t kMaxText = 16 << 20;

[[noreturn]] void damaged(const std::string& what, const std::string& path) {
  rt::raise(rt::EG_CORRUPTION, "DBFNTX", "memo", "Damaged memo file: " + what, path);
}

// Where the text in bytes ends, looking from `from` on: at 0x1A 0x1A, or at a single 0x1A that
// ends a block (blocks counted from the start of bytes); npos when it does not end there.
size_t textEnd(std::string_view bytes, size_t from = 0) {
  size_t end = bytes.find(kEnd, from);
  for (size_t last = from / kMemoBlockSize * kMemoBlockSize + kMemoBlockSize - 1;
       last < bytes.size() && last < end; last += kMemoBlockSize)
    if (bytes[last] == kEnd[0]) return last;
  return end;
}

// The text and its end mark, padded to whole blocks: 0x1A 0x1A, or one 0x1A where that fills
// the last block, as the other programs write it.
std::string chain(std::string_view text) {
  std::string bytes(text);
  bytes += text.size() % kMemoBlockSize == kMemoBlockSize - 1 ? kEnd.substr(1) : kEnd;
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
  return next < 1 || next < blocks ? static_cast<uint32_t>(blocks) : next;
}

std::string MemoFile::read(uint32_t block) const {
  if (block == 0) damaged("block 0 is the header", path());
  uint64_t at = static_cast<uint64_t>(block) * kMemoBlockSize;
  if (at >= file_.size()) damaged("block beyond the end of the file", path());
  std::string text;
  char buf[kMemoBlockSize];
  for (;;) {  // a block at a time
    size_t got = file_.readAt(at, buf, kMemoBlockSize);
    if (got == 0) damaged("text without its end mark", path());
    size_t from = text.size();
    text.append(buf, got);
    size_t end = textEnd(text, from);
    if (end != std::string::npos) {
      text.resize(end);
      return text;
    }
    if (text.size() > kMaxText) damaged("text without its end mark", path());
    at += got;
  }
}

uint32_t MemoFile::write(std::string_view text) {
  std::string bytes = chain(text);
  RangeLock lock;
  if (shared_ && !(lock = RangeLock(file_, kMemoLock, 1)).held())
    raiseLocked("memo", "Memo file", path());
  uint32_t block = nextFree();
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
