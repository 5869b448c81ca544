#pragma once
// A set of record numbers kept as stretches of consecutive records (the record locks a table
// holds): a look-up costs a step per stretch level, however many records a stretch covers.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

namespace db {

class RecordRanges {
 public:
  // first -> last of each stretch; stretches neither overlap nor touch.
  using Map = std::map<uint32_t, uint32_t>;

  bool empty() const { return ranges_.empty(); }
  void clear() { ranges_.clear(); }
  const Map& ranges() const { return ranges_; }
  // The highest record held; 0 when none is.
  uint32_t last() const { return ranges_.empty() ? 0 : ranges_.rbegin()->second; }

  bool contains(uint32_t record) const {
    auto at = ranges_.upper_bound(record);
    return at != ranges_.begin() && std::prev(at)->second >= record;
  }
  // The nearest held record below `record` and above it; 0 where there is none.
  uint32_t below(uint32_t record) const {
    auto at = ranges_.lower_bound(record);
    return at == ranges_.begin() ? 0 : std::min(std::prev(at)->second, record - 1);
  }
  uint32_t above(uint32_t record) const {
    auto at = ranges_.upper_bound(record);
    if (at != ranges_.begin() && std::prev(at)->second > record) return record + 1;
    return at == ranges_.end() ? 0 : at->first;
  }

  // Adds [first, last], joined with the stretches it overlaps or touches.
  void insert(uint32_t first, uint32_t last) {
    auto at = ranges_.upper_bound(first);
    if (at != ranges_.begin() && std::prev(at)->second + 1 >= first) {
      --at;
      first = at->first;
    }
    while (at != ranges_.end() && at->first <= last + 1) {
      last = std::max(last, at->second);
      at = ranges_.erase(at);
    }
    ranges_.emplace_hint(at, first, last);
  }
  // Removes one record; false when it was not held.
  bool erase(uint32_t record) {
    auto at = ranges_.upper_bound(record);
    if (at == ranges_.begin() || std::prev(at)->second < record) return false;
    --at;
    const auto [first, last] = *at;
    ranges_.erase(at);
    if (first < record) ranges_.emplace(first, record - 1);
    if (record < last) ranges_.emplace(record + 1, last);
    return true;
  }

 private:
  Map ranges_;
};

}  // namespace db
