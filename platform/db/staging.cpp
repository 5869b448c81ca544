// A batch's pending writes to one file.
#include "platform/db/staging.h"

#include <algorithm>

namespace db {

namespace {

// Spare regions kept at most; a larger batch allocates the rest.
constexpr size_t kSpareRegions = 4096;

}  // namespace

std::string& Staging::stage(uint64_t offset, std::string_view before) {
  if (auto at = regions_.find(offset); at != regions_.end()) return at->second.bytes;
  if (spare_.empty()) {
    Region& region = regions_.try_emplace(offset).first->second;
    region.before = before;
    return region.bytes;
  }
  Regions::node_type node = std::move(spare_.back());
  spare_.pop_back();
  node.key() = offset;
  node.mapped().bytes.clear();
  node.mapped().before = before;
  return regions_.insert(std::move(node)).position->second.bytes;
}

void Staging::clear() {
  while (!regions_.empty() && spare_.size() < kSpareRegions)
    spare_.push_back(regions_.extract(regions_.begin()));
  regions_.clear();
}

const std::string* Staging::find(uint64_t offset) const {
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
