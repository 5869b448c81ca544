// A batch's pending writes to one file.
#include "platform/db/staging.h"

#include <algorithm>

namespace db {

std::string& Staging::stage(uint64_t offset, std::string_view before) {
  // take reports whether the offset is new. A reused region can still hold an earlier batch's
  // bytes, so they are cleared and the before-image set only then. Staging the same offset again
  // keeps the first before-image.
  auto [region, fresh] = regions_.take(offset);
  if (fresh) {
    region.bytes.clear();
    region.before = before;
  }
  return region.bytes;
}

const std::string* Staging::find(uint64_t offset) const {
  const Region* region = regions_.find(offset);
  return region ? &region->bytes : nullptr;
}

std::string* Staging::find(uint64_t offset) {
  Region* region = regions_.find(offset);
  return region ? &region->bytes : nullptr;
}

StagedFile Staging::staged(uint64_t originalSize) const {
  StagedFile staged{file_, originalSize, {}};
  staged.writes.reserve(regions_.size());
  for (const auto& [offset, region] : regions_)
    staged.writes.push_back({offset, region.bytes, region.before});
  // The map's iteration order is not assumed, so the writes are sorted by offset for the pager.
  std::sort(staged.writes.begin(), staged.writes.end(),
            [](const StagedWrite& a, const StagedWrite& b) { return a.offset < b.offset; });
  return staged;
}

}  // namespace db
