// NtxIndex: reading pages (the cache and the checks on every page read) and staying current
// with other writers of a shared index.

#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"
#include "platform/rt/scope_guards.h"

namespace db {

using detail::damaged;

// Not cached: read into its entry, and checked.
const NtxIndex::Page& NtxIndex::readPage(uint32_t offset, NtxPageCache::Entry& cached) {
  Page& p = cached.page;
  auto fail = [&](const char* what) {
    cache_.erase(offset);
    if (shared_) {
      if (!sealed()) beingWritten();  // emptied since we read it
      // Cut or written since its header was read: read anew under the lock, or in use. (A
      // staging's new pages are not in the file yet.)
      const Stamp now = stampNow();
      const uint64_t found = stageLocked() ? stageSize_ : fileSize_;
      if (static_cast<uint64_t>(now.size) < found || (!updating_ && !(now == stamp_))) {
        if (optimistic_) throw Restart();
        beingWritten();
      }
    }
    damaged(what, path());
  };
  p.resize(kNtxPageSize);
  size_t got;
  if (optimistic_) {  // read under the lock, as of the version the cache holds
    if (!file_.lockWithin(kLockBase, 1, false)) {
      cache_.erase(offset);
      lockRefused();
    }
    bool same = current();  // the stamp too: a page of another tree is never read as ours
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
    if (c && (c % kNtxPageSize || !detail::pageWithin(c, fileSize_) || c == offset))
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

namespace {

// Our seal, in the header page's unused end; the pattern makes it differ from the file's bytes.
constexpr size_t kSealAt = kNtxPageSize - 8;
constexpr uint64_t kSealPattern = 0x9E3779B97F4A7C15;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool NtxIndex::Stamp::operator==(const Stamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

NtxIndex::Stamp NtxIndex::stampNow() const {
  struct stat st {};
  if (::fstat(file_.descriptor(), &st) != 0)
    rt::raise(rt::osError(rt::EG_READ, "DBFNTX", "fstat", path()));
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

void NtxIndex::takeStamp() {
  if (shared_) stamp_ = stampNow();
}

void NtxIndex::placeSeal() {
  if (!shared_) return;
  if (!seal_.size() || seal_.faulted()) seal_.mapCopy(file_.descriptor(), kNtxPageSize);
  // The file's bytes there, not our copy's (it may still hold our last seal, whose pattern would
  // cancel out): the seal differs from what the file holds.
  uint64_t there = 0;
  if (file_.readAt(kSealAt, &there, sizeof there) != sizeof there) there = 0;
  sealValue_ = there ^ kSealPattern;
  seal_.write(kSealAt, &sealValue_, sizeof sealValue_);  // a file cut short keeps none
}

bool NtxIndex::sealed() const {
  if (!seal_.size()) return stamp_ == stampNow();
  uint64_t now = 0;
  return seal_.read(kSealAt, &now, sizeof now) && now == sealValue_;
}

bool NtxIndex::headerUnchanged() const {
  if (replaced_ || map_.faulted() || !sealed()) return false;
  std::array<char, NtxHeader::kCountersSize> now;
  return (map_.read(0, now.data(), now.size()) ||
          file_.readAt(0, now.data(), now.size()) == now.size()) &&
         header_.sameUpdate(std::string_view(now.data(), now.size()));
}

bool NtxIndex::current() const {
  return headerUnchanged() && stamp_ == stampNow();
}

void NtxIndex::readAnew(bool held) {
  replaced_ = true;  // until the header is read: every look reads it anew
  cache_.clear();
  if (map_.faulted()) map_.map(file_.descriptor(), kNtxPageSize);
  placeSeal();  // before the header: a file emptied after it is read anew at the next look
  const NtxHeader now = readHeaderWaiting(held);
  if (!header_.sameDefinition(now)) redefined();  // replaced_ stays: no page is read as ours
  header_.takeCounters(now);
  takeStamp();
  replaced_ = false;
}

void NtxIndex::refresh() {
  if (current()) return;
  readAnew(true);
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

void NtxIndex::reload() {
  path_.clear();
  readAnew(stageLocked());
}

}  // namespace db
