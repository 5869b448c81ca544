// NtxIndex: reading pages (the cache and the checks on every page read) and staying current
// with other writers of a shared index.

#include <cstring>
#include <utility>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/scope_guards.h"

namespace db {

using detail::damaged;

namespace {

// A page is searched through its offset table, its items in no order: all its lines are asked
// for at once rather than one miss after another. Worth it for updates, whose pages lie anywhere
// in the tree; reads in key order come back to the pages they have just read.
const StagedBytes& warm(const StagedBytes& page, bool spread) {
  if (spread)
    for (size_t at = 0; at < page.size(); at += 64) __builtin_prefetch(page.data() + at);
  return page;
}

}  // namespace

const NtxIndex::Page& NtxIndex::page(uint32_t offset) {
  if (offset < kNtxPageSize || offset % kNtxPageSize || offset + kNtxPageSize > fileSize_)
    damaged("page offset out of range", path());
  NtxPageCache::Entry& cached = cache_.entry(offset);
  if (cached.staged) return warm(*cached.staged, updating_);
  if (!cached.page.empty()) return warm(cached.page, updating_);
  Page& p = cached.page;
  auto fail = [&](const char* what) {
    cache_.erase(offset);
    damaged(what, path());
  };
  p.resize(kNtxPageSize);
  size_t got;
  if (optimistic_) {  // read under the lock, as of the version the cache holds
    if (!file_.lockWithin(kLockBase, 1, false)) {
      cache_.erase(offset);
      lockRefused();
    }
    bool same = headerUnchanged();
    got = same ? file_.readAt(offset, p.data(), p.size()) : 0;
    file_.unlock(kLockBase, 1);
    if (!same) {
      cache_.erase(offset);
      throw Restart();
    }
  } else {
    const rt::OnFailure uncache([&] { cache_.erase(offset); });
    got = file_.readAt(offset, p.data(), p.size());
  }
  if (got != p.size()) fail("short page");
  uint16_t n = get16(p.data());
  if (n > header_.maxItems) fail("too many keys in a page");
  bool leaf = true;
  for (int i = 0; i <= n; ++i) {
    uint16_t at = get16(p.data() + 2 + 2 * i);
    if (at < 2 || at + header_.itemSize > kNtxPageSize) fail("item offset out of range");
    uint32_t c = get32(p.data() + at);
    if (i == 0) leaf = c == 0;
    if ((c == 0) != leaf) fail("mixed leaf and branch page");
    if (c && (c % kNtxPageSize || c + kNtxPageSize > fileSize_ || c == offset))
      fail("child page out of range");
  }
  return p;
}

void NtxIndex::readNode(uint32_t offset, Node& node) {
  const Page& p = page(offset);
  int n = count(p);
  node.items.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Item& entry = node.items[i];
    entry.child = child(p, i);
    entry.record = recordAt(p, i);
    std::memcpy(entry.key.data(), item(p, i) + 8, header_.keySize);
  }
  node.last = child(p, n);
}

// ---- other writers

void NtxIndex::refresh() {
  resized_ = resized_ || resized();
  if (map_.faulted()) map_.map(file_.descriptor(), kNtxPageSize);
  if (headerUnchanged()) return;
  cache_.clear();
  header_.takeCounters(readHeader(true));
  resized_ = false;
  if (!path_.empty()) {  // find our entry again, or the one after it
    std::string key = curKey_;
    uint32_t record = curRecord_;
    relocatedPast_ = !relocate(key, record) && !path_.empty();
  }
}

NtxIndex::ReadGuard::ReadGuard(NtxIndex& index, bool lock) : index_(index) {
  if (index_.guards_++ > 0 || !index_.shared_ || index_.updating_ || index_.stageLocked()) return;
  if (!lock && index_.headerUnchanged()) {  // the cached pages are current
    index_.optimistic_ = true;
    return;
  }
  if (!index_.file_.lockWithin(kLockBase, 1, false)) {
    --index_.guards_;
    index_.lockRefused();
  }
  locked_ = true;
  const rt::OnFailure unlock([&] {
    index_.file_.unlock(kLockBase, 1);
    --index_.guards_;
  });
  index_.refresh();
}

NtxIndex::ReadGuard::~ReadGuard() {
  --index_.guards_;
  index_.optimistic_ = false;
  if (locked_) index_.file_.unlock(kLockBase, 1);
}

bool NtxIndex::resized() const {
  return map_.faulted() || file_.size() != fileSize_;
}

bool NtxIndex::headerUnchanged() const {
  if (resized_ || resized()) return false;
  std::array<char, NtxHeader::kCountersSize> now;
  return (map_.read(0, now.data(), now.size()) ||
          file_.readAt(0, now.data(), now.size()) == now.size()) &&
         header_.sameUpdate(std::string_view(now.data(), now.size()));
}

void NtxIndex::reload() {
  cache_.clear();
  path_.clear();
  header_.takeCounters(readHeader(stageLocked()));
  resized_ = false;
}

}  // namespace db
