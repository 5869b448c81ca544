// A batch's pending writes to one file.
#include "platform/db/write_path/staging.h"

#include <algorithm>

namespace db {

StagedBytes& Staging::stage(uint64_t offset, std::string_view before) {
  auto [at, fresh] = regions_.try_emplace(offset);
  if (fresh) at->second.before = before;
  return at->second.bytes;
}

const StagedBytes* Staging::find(uint64_t offset) const {
  auto at = regions_.find(offset);
  return at == regions_.end() ? nullptr : &at->second.bytes;
}

StagedBytes* Staging::find(uint64_t offset) {
  auto at = regions_.find(offset);
  return at == regions_.end() ? nullptr : &at->second.bytes;
}

StagedFile Staging::staged(uint64_t originalSize) const {
  StagedFile staged{file_, originalSize, {}};
  staged.writes.reserve(regions_.size());
  for (const auto& [offset, region] : regions_)
    staged.writes.push_back({offset, region.bytes, region.before});
  std::sort(staged.writes.begin(), staged.writes.end(),
            [](const StagedWrite& a, const StagedWrite& b) { return a.offset < b.offset; });
  return staged;
}

}  // namespace db
