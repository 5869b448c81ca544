// NtxIndex: updates under the index lock, staging of the pages they change, and the
// writing of pages.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"
#include "platform/rt/scope_guards.h"

namespace db {

void NtxIndex::lockRefused() const {
  raiseLocked("index", "Index", path());
}

// The index lock for writing (shared mode), with other writers' changes picked up.
bool NtxIndex::lockForWriting() {
  if (readOnly_) rt::raise(rt::EG_READONLY, "DBFNTX", "index", "Index opened read-only", path());
  if (!shared_) return true;
  RangeLock lock(file_, kLockBase, 1);
  if (!lock.held()) return false;
  refresh();    // never a write into a tree another program replaced since we read it
  lock.keep();  // held to the end of the update
  return true;
}

void NtxIndex::beginUpdate() {
  if (!stageLocked() && !lockForWriting()) lockRefused();
  if (stage_ == Stage::open) {  // what the staging changes is read under the lock
    // The pages cached are those of the file as lockForWriting found it (it has read them
    // anew where another program changed it).
    if (!shared_) fileSize_ = file_.size();
    stageSize_ = fileSize_;
    stage_ = Stage::locked;
  }
  updating_ = true;
  changed_ = false;
}

void NtxIndex::endUpdate() {
  updating_ = false;
  reuseNext_ = reuseEnd_ = 0;  // the pages a rebuild took are the new tree's
  if (isStaging()) {
    headerChanged_ = headerChanged_ || changed_;
    return;
  }
  const rt::AtScopeEnd unlock([&] {
    if (shared_) file_.unlock(kLockBase, 1);
  });
  if (changed_) {
    ++header_.version;
    const auto h = header_.counters();
    file_.writeAt(0, h.data(), h.size());
    takeStamp();
  }
}

void NtxIndex::beginStaging() {
  stage_ = Stage::open;
  headerChanged_ = false;
  rebuiltEnd_.reset();
}

StagedFile NtxIndex::staged() {
  if (!stageLocked()) return StagedFile{&file_, stageSize_, {}};
  // Another program rebuilding the index empties it before it takes the lock we hold: nothing
  // goes into the file it writes anew (the size backs the seal). One that empties it and dies
  // leaves it damaged.
  if (shared_ && file_.size() < stageSize_)
    throw rt::RuntimeError(whyCutShort(rt::makeError(
        rt::EG_CORRUPTION, "DBFNTX", "index", "File shorter than the batch found it", path())));
  if (shared_ && !sealed()) beingWritten();
  if (headerChanged_) {  // endStaging counts the version up once the pages are written
    NtxHeader written = header_;
    ++written.version;
    const auto h = written.counters();
    staging_.stage(0).assign(h.data(), h.size());
  }
  return staging_.staged(stageSize_);
}

void NtxIndex::endStaging(bool written) {
  if (written) {
    if (headerChanged_) ++header_.version;
    staging_.drain([&](uint64_t offset, Page& p) {  // the header is not cached
      if (offset == 0) return;
      NtxPageCache::Entry& cached = cache_.entry(static_cast<uint32_t>(offset));
      cached.page = std::move(p);
      cached.staged = nullptr;
    });
  } else {
    rebuiltEnd_.reset();
    try {
      reload();
    } catch (const rt::RuntimeError&) {
      // Damaged under the staging: the write's own error is the one to tell; with no root, the
      // next read reads the header again and says what is wrong.
      header_.root = 0;
    }
  }
  staging_.clear();
  headerChanged_ = false;
  reuseNext_ = reuseEnd_ = 0;
  if (stageLocked() && shared_) {
    if (written) takeStamp();
    file_.unlock(kLockBase, 1);
  }
  stage_ = Stage::none;
}

void NtxIndex::writeNode(uint32_t offset, const Node& node) {
  layOut(
      offset, static_cast<int>(node.items.size()),
      [&](int i, char* at) {
        put32(at, node.items[i].child);
        put32(at + 4, node.items[i].record);
        std::memcpy(at + 8, node.items[i].key.data(), header_.keySize);
      },
      node.last);
}

// In place: the offset table shifts, the free item slot after the last one takes the key; that
// slot must be plainly free.
bool NtxIndex::insertIntoLeaf(uint32_t offset, int slot, std::string_view key, uint32_t record) {
  Page& p = changePage(offset, false);  // a key that does not fit splits it
  const int n = count(p);
  if (n >= header_.maxItems) return false;
  char* table = p.data() + 2;
  const uint16_t free = get16(table + 2 * (n + 1));
  if (free < 2 + 2 * (header_.maxItems + 1) || free + header_.itemSize > kNtxPageSize) return false;
  for (int i = 0; i <= n; ++i)
    if (get16(table + 2 * i) == free) return false;
  std::memmove(table + 2 * (slot + 1), table + 2 * slot, 2 * (n + 1 - slot));
  put16(table + 2 * slot, free);
  char* at = p.data() + free;
  put32(at, 0);
  put32(at + 4, record);
  std::memcpy(at + 8, key.data(), header_.keySize);
  put16(p.data(), n + 1);
  pageChanged(offset, p);
  return true;
}

NtxIndex::Page& NtxIndex::changePage(uint32_t offset, bool whole) {
  changed_ = true;
  if (!isStaging()) {
    if (!whole) unstaged_ = page(offset);
    return unstaged_;
  }
  NtxPageCache::Entry& cached = cache_.entry(offset);
  if (cached.staged) return *cached.staged;
  if (!whole && cached.page.empty()) page(offset);  // read into this entry
  // The page as read is its before-image, where it is cached.
  const bool clean = offset < stageSize_ && !cached.page.empty();
  Page& p = staging_.stage(offset, clean ? std::string_view(cached.page) : std::string_view());
  if (!whole) p = std::move(cached.page);  // one pool: the page moves, it is not copied
  cached.page.clear();
  cached.staged = &p;
  return p;
}

void NtxIndex::pageChanged(uint32_t offset, const Page& p) {
  if (isStaging()) return;
  file_.writeAt(offset, p.data(), p.size());
  cache_.entry(offset).page = p;
}

uint32_t NtxIndex::allocatePage() {
  uint64_t offset = reuseNext_;
  if (reuseNext_ < reuseEnd_) {
    reuseNext_ += kNtxPageSize;
  } else {
    offset = (fileSize_ + kNtxPageSize - 1) / kNtxPageSize * kNtxPageSize;
    if (offset > detail::kLastPageAt)  // past what a page pointer can name
      rt::raise(rt::EG_LIMIT, "DBFNTX", "index", "Index file too large for another page", path());
    fileSize_ = offset + kNtxPageSize;
  }
  if (rebuiltEnd_) rebuiltEnd_ = std::max(*rebuiltEnd_, offset + kNtxPageSize);
  return static_cast<uint32_t>(offset);
}

// The pages past the rebuilt tree are no one's: the tree's header names none (no free list),
// and another writer that changed the file since the commit changed its stamp, which leaves it
// as it is. Cut or not, the file holds the same tree, whatever fails or stops the cut.
bool NtxIndex::cutToRebuiltTree() {
  const std::optional<uint64_t> end = std::exchange(rebuiltEnd_, std::nullopt);
  if (!end || readOnly_ || isStaging()) return false;
  RangeLock lock;
  if (shared_) {
    lock = RangeLock(file_, kLockBase, 1);
    if (!lock.held() || !current()) return false;
  }
  const uint64_t size = file_.size();
  if (size <= *end || (shared_ && size != fileSize_)) return false;
  file_.truncate(*end);
  for (uint64_t offset = *end; offset < size; offset += kNtxPageSize)
    cache_.erase(static_cast<uint32_t>(offset));
  fileSize_ = *end;
  takeStamp();
  return true;
}

}  // namespace db
