// Opens the input as a memo file and reads the text of every block it may name, and of its first
// bytes taken as a memo field: a clear error for any damage, never a crash, and never a text
// longer than the file holds from its block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_file.h"
#include "platform/db/formats/memo_file.h"
#include "platform/rt/error.h"

namespace {

void readText(db::MemoFile& memo, uint32_t block, size_t size) {
  try {
    const std::string text = memo.read(block);
    const uint64_t from = static_cast<uint64_t>(block) * db::kMemoBlockSize;
    if (from >= size || text.size() > size - from || text.find('\x1A') != std::string::npos)
      __builtin_trap();
  } catch (const rt::RuntimeError&) {
    // a clear error is the expected answer to a damaged file
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz::writeInput("input.dbt", data, size);
  try {
    db::MemoFile memo(file, false, true);
    const uint32_t blocks =
        static_cast<uint32_t>(std::min<size_t>(size / db::kMemoBlockSize + 1, 64));
    for (uint32_t block = 0; block <= blocks; ++block) readText(memo, block, size);
    for (uint32_t block : {0x00800000u, 0xFFFFFFFFu}) readText(memo, block, size);
    // The input's first bytes as a memo field: its text, none, or a clear error.
    const std::string_view field(reinterpret_cast<const char*>(data), std::min<size_t>(size, 10));
    try {
      memo.readField(field);
    } catch (const rt::RuntimeError&) {
      // a field that names no block, or one past the file's end
    }
  } catch (const rt::RuntimeError&) {
    // a file shorter than its header
  }
  return 0;
}
