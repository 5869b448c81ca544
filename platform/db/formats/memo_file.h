#pragma once
// A memo file (dBase III layout): 512-byte blocks; the header block holds the number of the
// next free block; each text lies in a chain of blocks from its first, ended by 0x1A 0x1A, or
// by a single 0x1A in the last byte of a block.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/staging.h"

namespace db {

inline constexpr int kMemoBlockSize = 512;

class MemoFile {
 public:
  // Raises EG_OPEN (missing), EG_SHARED (held elsewhere), EG_CORRUPTION (damaged header).
  MemoFile(const std::filesystem::path& path, bool shared, bool readOnly);
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;
  static void create(const std::filesystem::path& path);
  const std::string& path() const { return file_.path(); }

  // The text whose chain starts at block; raises EG_CORRUPTION when the chain runs past the
  // end of the file or the block is not one of the file's.
  std::string read(uint32_t block) const;
  // Writes the text as a new chain after the last one and returns its first block. Under the
  // memo file's lock in shared mode (EG_LOCK when refused within the wait bound).
  uint32_t write(std::string_view text);

  // A write batch: new chains and the header are staged (staging.h) until staged() hands them on;
  // the first write takes the memo file's lock and holds it to the end.
  void beginBatch();
  StagedFile staged();
  void endBatch();
  FileIo& file() { return file_; }

 private:
  uint32_t nextFree() const;
  uint64_t chainsOffset() const { return static_cast<uint64_t>(batchFirst_) * kMemoBlockSize; }
  FileIo file_;
  bool shared_;
  bool batch_ = false;
  RangeLock batchLock_;
  uint32_t batchFirst_ = 0;  // the first block the batch writes
  uint64_t batchSize_ = 0;
  Staging staging_;  // the batch's chains from batchFirst_, and the header at commit
};

}  // namespace db
