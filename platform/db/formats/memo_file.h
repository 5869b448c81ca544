#pragma once
// A memo file (dBase III layout): 512-byte blocks; the header block holds the number of the
// next free block; each text lies in a chain of blocks from its first and ends at its first
// 0x1A. Ours are written ended by 0x1A 0x1A, or by a single 0x1A in the last byte of a block.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/write_path/file_io.h"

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

  // The text whose chain starts at block; raises EG_CORRUPTION when no end byte comes before
  // the end of the file (looked at again once another program's memo write is done) or the
  // block is not one of the file's.
  std::string read(uint32_t block);
  // The text a memo field names: none for a blank field or block 0; as read() for a block
  // number, blanks around it; EG_CORRUPTION for a field that is not a whole one.
  std::string readField(std::string_view field);
  // Writes the text as a new chain after the last one and returns its first block. In shared
  // mode under the memo lock (kMemoLock, as the other programs take it), held from reading the
  // next free block to writing the header and no longer (EG_LOCK when refused within the wait
  // bound). A batch writes its texts so too: one not written leaves them in blocks that nothing
  // names, as a replaced text leaves its old one.
  uint32_t write(std::string_view text);

  // A write batch: syncBatch forces the texts it wrote to disk, before its records name them.
  void beginBatch() { batchWrote_ = false; }
  void syncBatch();
  FileIo& file() { return file_; }

 private:
  uint32_t nextFree() const;
  std::optional<std::string> readText(uint32_t block) const;  // none: no end before the file's
  FileIo file_;
  bool shared_;
  bool batchWrote_ = false;
};

}  // namespace db
