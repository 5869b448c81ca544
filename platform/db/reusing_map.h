#pragma once
// A hash map that keeps the nodes of the entries it drops, with their values' memory, for the
// entries it takes next: once it has held as many entries of a size, it takes them without
// allocating. The staging of a batch and the page cache of an index fill and empty one over
// and over.

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace db {

template <class Key, class Value>
class ReusingMap {
  using Map = std::unordered_map<Key, Value>;

 public:
  explicit ReusingMap(size_t keptAtMost) : keptAtMost_(keptAtMost) {}

  bool empty() const { return map_.empty(); }
  size_t size() const { return map_.size(); }
  auto begin() { return map_.begin(); }
  auto end() { return map_.end(); }
  auto begin() const { return map_.begin(); }
  auto end() const { return map_.end(); }

  Value* find(const Key& key) {
    auto at = map_.find(key);
    return at == map_.end() ? nullptr : &at->second;
  }
  const Value* find(const Key& key) const {
    auto at = map_.find(key);
    return at == map_.end() ? nullptr : &at->second;
  }
  // The entry of key, and whether it is new: a new one holds a dropped entry's value (its
  // memory kept, its contents left to the caller) or a default one.
  std::pair<Value&, bool> take(const Key& key) {
    if (auto at = map_.find(key); at != map_.end()) return {at->second, false};
    if (spare_.empty()) return {map_.try_emplace(key).first->second, true};
    typename Map::node_type node = std::move(spare_.back());
    spare_.pop_back();
    node.key() = key;
    return {map_.insert(std::move(node)).position->second, true};
  }
  void erase(const Key& key) {
    if (auto node = map_.extract(key); !node.empty()) keep(std::move(node));
  }
  void clear() {
    while (!map_.empty() && spare_.size() < keptAtMost_) keep(map_.extract(map_.begin()));
    map_.clear();
  }

 private:
  void keep(typename Map::node_type node) {
    if (spare_.size() < keptAtMost_) spare_.push_back(std::move(node));
  }
  Map map_;
  std::vector<typename Map::node_type> spare_;
  size_t keptAtMost_;
};

}  // namespace db
