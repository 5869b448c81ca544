/*
 * Reads, checks and rewrites an NTX index file laid out as a tree of fixed-size pages. NtxHeader
 * parses and writes the header page, and NtxIndex caches validated pages, walks them with a path
 * of (page offset, slot) pairs and inserts or removes keys by splitting, borrowing or merging
 * pages. In shared mode the header's version counter and root offset tell whether cached pages are
 * still current. Reads run through guarded(), which first tries without the index lock and repeats
 * under it when page() finds that another writer changed the file. Writes sit between beginUpdate
 * and endUpdate, which hold the lock and bump the version; between beginBatch and endBatch,
 * changed pages are staged with their before-images and handed out through staged().
 */
#include "platform/db/ntx_index.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/db/le_bytes.h"
#include "platform/db/lock_offsets.h"
#include "platform/db/ntx_key.h"
#include "platform/rt/error.h"
#include "platform/rt/symbol.h"

namespace db {
namespace {

constexpr int kMaxDepth = 32;  // deeper than any real tree: a loop
// When the cache holds this many pages, page() empties it whole instead of evicting single
// entries.
constexpr size_t kCachePages = 4096;
constexpr size_t kExprSize = 256;
// Byte offsets of the header's text and flag fields; each text field is NUL-terminated within its
// width.
constexpr size_t kKeyExprAt = 22, kUniqueAt = 278, kDescendAt = 280, kForAt = 282, kTagAt = 538,
                 kTagSize = 12;

[[noreturn]] void damaged(const std::string& what, const std::string& path = {}) {
  rt::raise(rt::EG_CORRUPTION, "DBFNTX", "index", "Damaged index: " + what, path);
}

std::string cString(std::string_view page, size_t at, size_t size) {
  std::string_view s = page.substr(at, size);
  return std::string(s.substr(0, s.find('\0')));
}

}  // namespace

// Rejects anything shorter than a page, then checks every size field against the others and the
// root offset against fileSize.
NtxHeader NtxHeader::parse(std::string_view page, uint64_t fileSize) {
  if (page.size() < static_cast<size_t>(kNtxPageSize)) damaged("file shorter than its header");
  NtxHeader h;
  const char* p = page.data();
  h.signature = get16(p);
  h.version = get16(p + 2);
  h.root = get32(p + 4);
  h.nextFree = get32(p + 8);
  h.itemSize = get16(p + 12);
  h.keySize = get16(p + 14);
  h.keyDecimals = get16(p + 16);
  h.maxItems = get16(p + 18);
  h.halfPage = get16(p + 20);
  h.keyExpression = cString(page, kKeyExprAt, kExprSize);
  h.unique = page[kUniqueAt] != 0;
  h.descending = page[kDescendAt] != 0;
  h.forCondition = cString(page, kForAt, kExprSize);
  h.tagName = cString(page, kTagAt, kTagSize);
  // Masking the low bit accepts both 6 and 7, the two values serialize and endUpdate write (7 when
  // there is a FOR condition).
  if ((h.signature & 0xFFFE) != 6) damaged("not an NTX file");
  // Each item is a 4-byte child offset and a 4-byte record number followed by the key, hence
  // keySize + 8.
  if (h.keySize == 0 || h.keySize > 256 || h.itemSize != h.keySize + 8)
    damaged("key size does not match the item size");
  // The 2-byte count, maxItems + 1 offset entries and maxItems + 1 items must fit in one page; for
  // maxItems 3 and itemSize 20 that needs 2 + 4 * 22 = 90 bytes.
  if (h.maxItems < 2 || 2 + (h.maxItems + 1) * (2 + h.itemSize) > kNtxPageSize)
    damaged("bad number of items per page");
  if (h.keyDecimals >= h.keySize) damaged("bad key decimals");
  // The root must be page-aligned, lie past the header page and end inside the file.
  if (h.root < kNtxPageSize || h.root % kNtxPageSize || h.root + kNtxPageSize > fileSize)
    damaged("root page out of range");
  if (h.keyExpression.empty()) damaged("no key expression");
  return h;
}

std::string NtxHeader::serialize() const {
  std::string page(kNtxPageSize, '\0');
  char* p = page.data();
  put16(p, forCondition.empty() ? 6 : 7);
  put16(p + 2, version);
  put32(p + 4, root);
  put32(p + 8, nextFree);
  put16(p + 12, itemSize);
  put16(p + 14, keySize);
  put16(p + 16, keyDecimals);
  put16(p + 18, maxItems);
  put16(p + 20, halfPage);
  // Copies at most width - 1 bytes, so the zero-filled page always leaves a NUL after each text
  // field.
  std::memcpy(p + kKeyExprAt, keyExpression.data(), std::min(keyExpression.size(), kExprSize - 1));
  p[kUniqueAt] = unique ? 1 : 0;
  p[kDescendAt] = descending ? 1 : 0;
  std::memcpy(p + kForAt, forCondition.data(), std::min(forCondition.size(), kExprSize - 1));
  std::memcpy(p + kTagAt, tagName.data(), std::min(tagName.size(), kTagSize - 1));
  return page;
}

void NtxHeader::setKeySize(int size, int decimals) {
  keySize = static_cast<uint16_t>(size);
  keyDecimals = static_cast<uint16_t>(decimals);
  itemSize = static_cast<uint16_t>(size + 8);
  // Items per page from the space after the count, minus one for the trailing child item, rounded
  // down to even when above 2: a quotient of 40 gives 39, then 38, and halfPage 19.
  int items = (kNtxPageSize - 2) / (size + 10) - 1;
  if (items % 2 && items > 2) --items;
  maxItems = static_cast<uint16_t>(items);
  halfPage = static_cast<uint16_t>(items / 2);
}

NtxIndex::NtxIndex(const std::filesystem::path& path, bool shared, bool readOnly)
    : file_(FileIo::openShared(path, shared, readOnly)),
      shared_(shared),
      readOnly_(readOnly),
      staging_(file_) {
  std::string page(kNtxPageSize, '\0');
  fileSize_ = file_.size();
  // Shrinks the buffer to the bytes actually read, so a short file fails parse's size check.
  page.resize(file_.readAt(0, page.data(), page.size()));
  try {
    header_ = NtxHeader::parse(page, fileSize_);
  } catch (const rt::RuntimeError& e) {
    // The parse error carries no file name; it is added here and the error raised again.
    rt::Error err = e.error();
    err.fileName = path.string();
    throw rt::RuntimeError(err);
  }
  name_ = rt::upperAscii(header_.tagName.empty() ? path.stem().string() : header_.tagName);
  if (shared_) map_.map(file_.descriptor(), kNtxPageSize);  // other writers' version counter
}

NtxIndex::~NtxIndex() = default;

void NtxIndex::create(const std::filesystem::path& path, NtxHeader header) {
  header.root = kNtxPageSize;
  header.nextFree = 0;
  header.version = 1;
  FileIo file = FileIo::create(path);
  std::string data = header.serialize();
  std::string root(kNtxPageSize, '\0');
  // Lays the item slots out in order after the offset table; for maxItems 3 and itemSize 20 the
  // entries are 10, 30, 50, 70. The zero fill leaves a count of 0 and child 0, an empty leaf.
  for (int i = 0; i <= header.maxItems; ++i)
    put16(root.data() + 2 + 2 * i, 2 + 2 * (header.maxItems + 1) + i * header.itemSize);
  file.writeAt(0, (data + root).data(), 2 * kNtxPageSize);
}

void NtxIndex::bind(const rt::FieldResolver& fields) {
  key_ = rt::compileExpression(header_.keyExpression, fields);
  if (!header_.forCondition.empty()) for_ = rt::compileExpression(header_.forCondition, fields);
}

// Evaluates the key on a sample record and records its type; character keys must fill keySize
// exactly, dates need 8, logicals 1, numbers any width, and other types fail.
bool NtxIndex::checkKeySize(const rt::RecordContext& sample) {
  rt::Value key = key_.evaluate(sample);
  keyType_ = db::keyType(key);
  switch (keyType_) {
    case 'C':
      return key.string().size() == header_.keySize;
    case 'D':
      return header_.keySize == 8;
    case 'L':
      return header_.keySize == 1;
    case 'N':
      return true;
    default:
      return false;
  }
}

std::optional<std::string> NtxIndex::keyOf(const rt::RecordContext& record, bool applyFor) {
  // A FOR condition that yields anything but logical true leaves the record out of the index; bind
  // must run first so key_ and for_ are compiled.
  if (applyFor && for_.valid()) {
    rt::Value ok = for_.evaluate(record);
    if (!ok.isLogic() || !ok.logic()) return std::nullopt;
  }
  rt::Value key = key_.evaluate(record);
  keyType_ = db::keyType(key);
  return encodeKey(key, header_.keySize, header_.keyDecimals);
}

// ---- pages

const NtxIndex::Page& NtxIndex::page(uint32_t offset) {
  // Lookup order is staged pages (during a batch), then the cache, then the file; only pages read
  // from the file are validated.
  if (batch_)
    if (const Page* staged = staging_.find(offset)) return *staged;
  auto it = cache_.find(offset);
  if (it != cache_.end()) return it->second;
  if (offset < kNtxPageSize || offset % kNtxPageSize || offset + kNtxPageSize > fileSize_)
    damaged("page offset out of range", path());
  Page p(kNtxPageSize, '\0');
  size_t got;
  // The cache is only trusted while the header still matches, so the read happens under a brief
  // lock after a header check; a mismatch throws Restart for guarded() to retry under the held
  // lock.
  if (optimistic_) {  // read under the lock, as of the version the cache holds
    if (!file_.lockWithin(kLockBase, 1, false)) lockRefused();
    bool same = headerUnchanged();
    got = same ? file_.readAt(offset, p.data(), p.size()) : 0;
    file_.unlock(kLockBase, 1);
    if (!same) throw Restart();
  } else {
    got = file_.readAt(offset, p.data(), p.size());
  }
  if (got != p.size()) damaged("short page", path());
  uint16_t n = get16(p.data());
  if (n > header_.maxItems) damaged("too many keys in a page", path());
  // Item 0's child decides whether the page is a leaf; all n + 1 child pointers must then agree,
  // all zero or all nonzero.
  bool leaf = true;
  for (int i = 0; i <= n; ++i) {
    uint16_t at = get16(p.data() + 2 + 2 * i);
    if (at < 2 || at + header_.itemSize > kNtxPageSize) damaged("item offset out of range", path());
    uint32_t c = get32(p.data() + at);
    if (i == 0) leaf = c == 0;
    if ((c == 0) != leaf) damaged("mixed leaf and branch page", path());
    // A branch child must be page-aligned, inside the file and not the page itself.
    if (c && (c % kNtxPageSize || c + kNtxPageSize > fileSize_ || c == offset))
      damaged("child page out of range", path());
  }
  if (cache_.size() >= kCachePages) cache_.clear();  // changed pages of a batch are apart
  // The returned reference points into cache_ and stays valid only until a later page() call
  // clears the cache or storePage replaces or erases the entry.
  return cache_.emplace(offset, std::move(p)).first->second;
}

uint16_t NtxIndex::count(const Page& p) const {
  return get16(p.data());
}
const char* NtxIndex::item(const Page& p, int i) const {
  // Items are reached through the offset table: entry i holds the byte offset of item i within the
  // page.
  return p.data() + get16(p.data() + 2 + 2 * i);
}
uint32_t NtxIndex::child(const Page& p, int i) const {
  return get32(item(p, i));
}
uint32_t NtxIndex::recordAt(const Page& p, int i) const {
  return get32(item(p, i) + 4);
}
std::string_view NtxIndex::keyAt(const Page& p, int i) const {
  return std::string_view(item(p, i) + 8, header_.keySize);
}

NtxIndex::Node NtxIndex::readNode(uint32_t offset) {
  const Page& p = page(offset);
  Node node;
  int n = count(p);
  for (int i = 0; i < n; ++i)
    node.items.push_back({child(p, i), recordAt(p, i), std::string(keyAt(p, i))});
  // A page of n keys has n + 1 children; the last one sits in item n, whose key and record are not
  // read.
  node.last = child(p, n);
  return node;
}

void NtxIndex::writeNode(uint32_t offset, const Node& node) {
  Page p(kNtxPageSize, '\0');
  int n = static_cast<int>(node.items.size());
  put16(p.data(), n);
  // Rebuilds the offset table in plain order so the written page has the same layout as one made
  // by create.
  for (int i = 0; i <= header_.maxItems; ++i)
    put16(p.data() + 2 + 2 * i, 2 + 2 * (header_.maxItems + 1) + i * header_.itemSize);
  for (int i = 0; i < n; ++i) {
    char* at = p.data() + get16(p.data() + 2 + 2 * i);
    put32(at, node.items[i].child);
    put32(at + 4, node.items[i].record);
    std::memcpy(at + 8, node.items[i].key.data(), header_.keySize);
  }
  put32(p.data() + get16(p.data() + 2 + 2 * n), node.last);
  storePage(offset, std::move(p));
}

// A key into a leaf with room, in place: the offset table shifts, the free item slot after
// the last one takes the key. False when that slot is not plainly free.
bool NtxIndex::insertIntoLeaf(uint32_t offset, int slot, std::string_view key, uint32_t record) {
  // Works on a copy, so the cached page stays as it was until storePage replaces it.
  Page p = page(offset);
  int n = count(p);
  char* table = p.data() + 2;
  // Entries 0..n are in use (n keys plus the trailing child), so entry n + 1 names the first
  // unused item slot.
  uint16_t free = get16(table + 2 * (n + 1));
  if (free < 2 + 2 * (header_.maxItems + 1) || free + header_.itemSize > kNtxPageSize) return false;
  for (int i = 0; i <= n; ++i)
    if (get16(table + 2 * i) == free) return false;
  // Shifts entries slot..n up by one; with n 2, slot 1 and table 10, 30, 50, 70 this gives 10, 70,
  // 30, 50 and a count of 3.
  std::memmove(table + 2 * (slot + 1), table + 2 * slot, 2 * (n + 1 - slot));
  put16(table + 2 * slot, free);
  char* at = p.data() + free;
  put32(at, 0);
  put32(at + 4, record);
  std::memcpy(at + 8, key.data(), header_.keySize);
  put16(p.data(), n + 1);
  storePage(offset, std::move(p));
  return true;
}

void NtxIndex::storePage(uint32_t offset, Page&& p) {
  changed_ = true;
  // Pages below batchSize_ existed when the batch locked; their cached copy becomes the
  // before-image, while new pages get an empty one. The cached copy is dropped because the staged
  // page now holds the current contents.
  if (batch_) {  // the page as read is its before-image, where it is cached
    auto clean = offset < batchSize_ ? cache_.find(offset) : cache_.end();
    staging_.stage(offset, clean != cache_.end() ? clean->second : std::string_view()) =
        std::move(p);
    if (clean != cache_.end()) cache_.erase(clean);
    return;
  }
  // Outside a batch the page is written through at once and the cache updated to match.
  file_.writeAt(offset, p.data(), p.size());
  cache_[offset] = std::move(p);
}

uint32_t NtxIndex::allocatePage() {
  // Rounds the file size up to a whole page and grows it by one page; with 3 pages plus 100 bytes
  // the new page starts at 4 pages. Nothing is written until writeNode stores the page.
  uint32_t offset =
      static_cast<uint32_t>((fileSize_ + kNtxPageSize - 1) / kNtxPageSize * kNtxPageSize);
  fileSize_ = offset + kNtxPageSize;
  return offset;
}

// ---- order

int NtxIndex::compare(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) const {
  // Keys order first, reversed when descending; equal keys then order by record number, always
  // ascending.
  int c = a.compare(b);
  if (c != 0) return header_.descending ? -c : c;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

int NtxIndex::compareKey(std::string_view stored, std::string_view key) const {
  // Compares only the shared prefix, so a shorter search key equals every stored key that starts
  // with it: "AB" matches "ABC".
  if (key.size() > stored.size()) key = key.substr(0, stored.size());
  int c = stored.substr(0, key.size()).compare(key);
  return header_.descending ? -c : c;
}

void NtxIndex::refresh() {
  if (map_.faulted()) map_.map(file_.descriptor(), kNtxPageSize);  // cut short under us
  char h[12];
  if (file_.readAt(0, h, sizeof h) != sizeof h) damaged("header vanished", path());
  uint16_t version = get16(h + 2);
  uint32_t root = get32(h + 4);
  // Same version and root: the cached pages and the cursor are still valid.
  if (version == header_.version && root == header_.root) return;
  header_.version = version;
  header_.nextFree = get32(h + 8);
  fileSize_ = file_.size();
  if (root < kNtxPageSize || root % kNtxPageSize || root + kNtxPageSize > fileSize_)
    damaged("root page out of range", path());
  header_.root = root;
  cache_.clear();
  // After another writer's change the cursor's path may point at moved slots, so it is rebuilt by
  // locate. If the exact entry is gone but a later one was found, relocatedPast_ makes the next
  // call to next() return that entry instead of skipping it.
  if (!path_.empty()) {  // find our entry again, or the one after it
    std::string key = curKey_;
    uint32_t record = curRecord_;
    relocatedPast_ = !locate(key, record) && !path_.empty();
  }
}

NtxIndex::ReadGuard::ReadGuard(NtxIndex& index, bool lock) : index_(index) {
  // Only the outermost guard locks; nested guards, unshared files and code already holding the
  // write lock for an update or batch read without it.
  if (index_.guards_++ > 0 || !index_.shared_ || index_.updating_ || index_.batchLocked_) return;
  // First pass: when the header matches, no lock is kept and page() checks each file read instead.
  if (!lock && index_.headerUnchanged()) {  // the cached pages are current
    index_.optimistic_ = true;
    return;
  }
  if (!index_.file_.lockWithin(kLockBase, 1, false)) {
    // guards_ is undone first, since the destructor does not run when the constructor exits by an
    // exception.
    --index_.guards_;
    index_.lockRefused();
  }
  locked_ = true;
  try {
    index_.refresh();
  } catch (...) {
    index_.file_.unlock(kLockBase, 1);
    --index_.guards_;
    throw;
  }
}

NtxIndex::ReadGuard::~ReadGuard() {
  --index_.guards_;
  index_.optimistic_ = false;
  if (locked_) index_.file_.unlock(kLockBase, 1);
}

template <class Op>
auto NtxIndex::guarded(Op op) -> decltype(op()) {
  // The first pass reads optimistically; the cursor state is saved so a Restart can roll it back
  // before the second pass, where lock makes ReadGuard take the index lock and refresh.
  for (bool lock = false;; lock = true) {
    auto path = path_;
    std::string key = curKey_;
    uint32_t record = curRecord_;
    bool past = relocatedPast_;
    try {
      ReadGuard guard(*this, lock);
      return op();
    } catch (const Restart&) {  // another writer changed the index: again, under the lock
      path_ = std::move(path);
      curKey_ = std::move(key);
      curRecord_ = record;
      relocatedPast_ = past;
    }
  }
}

bool NtxIndex::headerUnchanged() const {
  char h[8];
  // Reads the version and root through the mapping, falling back to the file; a failed read counts
  // as changed.
  if (!map_.read(0, h, sizeof h) && file_.readAt(0, h, sizeof h) != sizeof h) return false;
  return get16(h + 2) == header_.version && get32(h + 4) == header_.root;
}

bool NtxIndex::descendLeft(uint32_t offset) {
  for (;;) {
    if (path_.size() >= kMaxDepth) damaged("loop in the index tree", path());
    const Page& p = page(offset);
    path_.push_back({offset, 0});
    uint32_t c = child(p, 0);
    // A leaf with no keys leaves settle to climb to the parent's separator at slot 0.
    if (c == 0) return settle();
    offset = c;
  }
}

bool NtxIndex::descendRight(uint32_t offset) {
  for (;;) {
    if (path_.size() >= kMaxDepth) damaged("loop in the index tree", path());
    const Page& p = page(offset);
    int n = count(p);
    path_.push_back({offset, n});
    uint32_t c = child(p, n);
    // Stopping past the last key, climbBack steps back to it or, in an empty leaf, to the parent's
    // last separator.
    if (c == 0) return climbBack();
    offset = c;
  }
}

// Moves to the entry before the cursor's slot, climbing out of pages at their start.
bool NtxIndex::climbBack() {
  while (!path_.empty()) {
    auto& back = path_.back();
    if (back.second > 0) {
      --back.second;
      return settle();
    }
    path_.pop_back();
  }
  return false;
}

// Reads the entry under the cursor, or climbs to the next separator when the cursor stands
// past the end of a page.
bool NtxIndex::settle() {
  while (!path_.empty()) {
    auto [offset, slot] = path_.back();
    const Page& p = page(offset);
    if (slot < count(p)) {
      curKey_.assign(keyAt(p, slot));
      curRecord_ = recordAt(p, slot);
      return true;
    }
    path_.pop_back();
  }
  return false;
}

bool NtxIndex::first() {
  return guarded([&] {
    path_.clear();
    return descendLeft(header_.root);
  });
}

bool NtxIndex::last() {
  return guarded([&] {
    path_.clear();
    return descendRight(header_.root);
  });
}

bool NtxIndex::next() {
  return guarded([&] {
    if (path_.empty()) return false;
    // Each ancestor's slot is the child index taken, which is also the index of the separator
    // following that subtree.
    if (std::exchange(relocatedPast_, false)) return true;  // our entry went; this one follows
    auto& [offset, slot] = path_.back();
    const Page& p = page(offset);
    // The successor is the leftmost entry of the child to the right of the current key, or, when
    // there is none, the next slot, climbing up when that slot is past the page's end.
    uint32_t right = child(p, slot + 1);
    ++slot;
    if (right != 0) return descendLeft(right);
    return settle();
  });
}

bool NtxIndex::prev() {
  return guarded([&] {
    if (path_.empty()) return false;
    relocatedPast_ = false;
    auto saved = path_;
    auto [offset, slot] = path_.back();
    const Page& p = page(offset);
    // The predecessor is the rightmost entry of the child at the current slot, or the previous
    // slot found by climbBack.
    uint32_t left = child(p, slot);
    if (left != 0 ? descendRight(left) : climbBack()) return true;
    path_ = saved;  // nothing before: stay on the first entry
    settle();
    return false;
  });
}

// Descends to the first entry that `before` does not place ahead of the target, recording
// (page, slot) on every level; the path ends in a leaf.
template <class Before>
void NtxIndex::descend(std::vector<std::pair<uint32_t, int>>& path, Before before) {
  path.clear();
  uint32_t offset = header_.root;
  for (;;) {
    if (path.size() >= kMaxDepth) damaged("loop in the index tree", this->path());
    const Page& p = page(offset);
    int n = count(p), i = 0;
    while (i < n && before(p, i)) ++i;
    path.push_back({offset, i});
    uint32_t c = child(p, i);
    if (c == 0) return;
    offset = c;
  }
}

bool NtxIndex::seek(std::string_view key) {
  return guarded([&] {
    descend(path_, [&](const Page& p, int i) { return compareKey(keyAt(p, i), key) < 0; });
    // False only when every key sorts before the search key; otherwise the cursor stands on the
    // first key at or after it, prefix matches included.
    return settle();
  });
}

bool NtxIndex::locate(std::string_view key, uint32_t record) {
  return guarded([&] {
    descend(path_, [&](const Page& p, int i) {
      return compare(keyAt(p, i), recordAt(p, i), key, record) < 0;
    });
    // Exact match of both key and record number; otherwise the cursor stays on the entry that
    // follows.
    return settle() && curKey_ == key && curRecord_ == record;
  });
}

uint32_t NtxIndex::keyCount() {
  return guarded([&] {
    uint32_t total = 0;
    // A page reached twice means two parents share it or a cycle, both reported as damage.
    std::unordered_set<uint32_t> seen;
    std::vector<std::pair<uint32_t, int>> stack{{header_.root, 0}};
    while (!stack.empty()) {
      auto [offset, depth] = stack.back();
      stack.pop_back();
      if (depth > kMaxDepth || !seen.insert(offset).second)
        damaged("loop in the index tree", path());
      const Page& p = page(offset);
      int n = count(p);
      total += n;
      for (int i = 0; i <= n; ++i)
        if (uint32_t c = child(p, i)) stack.push_back({c, depth + 1});
    }
    return total;
  });
}

// ---- updates

void NtxIndex::lockRefused() const {
  raiseLocked("index", "Index", path());
}

// The index lock for writing (shared mode), with other writers' changes picked up.
bool NtxIndex::lockForWriting() {
  // Unshared files need no lock; shared ones take the lock exclusively and pick up changes made
  // since the cache was filled.
  if (readOnly_) rt::raise(rt::EG_READONLY, "DBFNTX", "index", "Index opened read-only", path());
  if (!shared_) return true;
  if (!file_.lockWithin(kLockBase, 1, true)) return false;
  try {
    if (!headerUnchanged()) refresh();
  } catch (...) {
    file_.unlock(kLockBase, 1);
    throw;
  }
  return true;
}

void NtxIndex::beginUpdate() {
  if (!batchLocked_ && !lockForWriting()) lockRefused();
  // In a batch the lock is taken once, at the first update, and kept until endBatch; pages cached
  // before it may be stale, and batchSize_ marks which pages have before-images.
  if (batch_ && !batchLocked_) {  // what the batch changes is read under the lock
    if (shared_) cache_.clear();
    fileSize_ = file_.size();
    batchSize_ = fileSize_;
    batchLocked_ = true;
  }
  updating_ = true;
  changed_ = false;
}

void NtxIndex::endUpdate() {
  updating_ = false;
  if (batch_) {
    // In a batch the header is not written here; the change is remembered for staged() and
    // endBatch.
    headerChanged_ = headerChanged_ || changed_;
    return;
  }
  try {
    if (changed_) {
      // Bumping the version is how other processes' headerUnchanged notices this change and drops
      // its cached pages.
      ++header_.version;
      char h[12];
      put16(h, header_.forCondition.empty() ? 6 : 7);
      put16(h + 2, header_.version);
      put32(h + 4, header_.root);
      put32(h + 8, header_.nextFree);
      file_.writeAt(0, h, sizeof h);
    }
  } catch (...) {
    if (shared_) file_.unlock(kLockBase, 1);
    throw;
  }
  if (shared_) file_.unlock(kLockBase, 1);
}

void NtxIndex::beginBatch() {
  batch_ = true;
  batchLocked_ = false;
  headerChanged_ = false;
}

StagedFile NtxIndex::staged() {
  // No update locked the batch, so nothing is staged.
  if (!batchLocked_) return StagedFile{&file_, batchSize_, {}};
  if (headerChanged_) {
    std::string& h = staging_.stage(0);
    h.resize(12);
    put16(h.data(), header_.forCondition.empty() ? 6 : 7);
    // The staged header carries the next version while header_ keeps the current one until
    // endBatch confirms the write.
    put16(h.data() + 2, static_cast<uint16_t>(header_.version + 1));
    put32(h.data() + 4, header_.root);
    put32(h.data() + 8, header_.nextFree);
  }
  return staging_.staged(batchSize_);
}

void NtxIndex::endBatch(bool written) {
  batch_ = false;
  if (written) {
    if (headerChanged_) ++header_.version;
    staging_.drain([&](uint64_t offset, Page&& p) {
      // Written pages become the cache again; offset 0 is the header and never cached as a page.
      if (offset > 0) cache_[static_cast<uint32_t>(offset)] = std::move(p);  // not the header
    });
  } else {
    // An unwritten batch is abandoned: staged pages are discarded and the header is reread from
    // the file.
    reload();
  }
  staging_.clear();
  headerChanged_ = false;
  if (batchLocked_ && shared_) file_.unlock(kLockBase, 1);
  batchLocked_ = false;
}

void NtxIndex::reload() {
  cache_.clear();
  // The cursor is dropped, since its pages may no longer hold what it pointed at.
  path_.clear();
  fileSize_ = file_.size();
  char h[12];
  if (file_.readAt(0, h, sizeof h) != sizeof h) damaged("header vanished", path());
  header_.version = get16(h + 2);
  header_.root = get32(h + 4);
  header_.nextFree = get32(h + 8);
}

std::optional<uint32_t> NtxIndex::holderOf(std::string_view key) {
  auto saved = path_;
  std::optional<uint32_t> holder;
  // seek matches prefixes, so the full key is compared; the saved path is restored and re-settled
  // to reload curKey_ and curRecord_.
  if (seek(key) && curKey_ == key) holder = curRecord_;
  path_ = saved;
  settle();
  return holder;
}

void NtxIndex::insert(std::string_view key, uint32_t record) {
  std::vector<std::pair<uint32_t, int>> path;
  descend(path, [&](const Page& p, int i) {
    return compare(keyAt(p, i), recordAt(p, i), key, record) < 0;
  });
  // Fast path: a leaf with room takes the key in place; otherwise the node-level insert below
  // runs.
  if (count(page(path.back().first)) < header_.maxItems &&
      insertIntoLeaf(path.back().first, path.back().second, key, record)) {
    path_.clear();
    return;
  }
  Item up{0, record, std::string(key)};
  while (!path.empty()) {
    auto [at, slot] = path.back();
    path.pop_back();
    Node node = readNode(at);
    node.items.insert(node.items.begin() + slot, up);
    if (node.items.size() <= header_.maxItems) {
      writeNode(at, node);
      path_.clear();
      return;
    }
    // A full node splits around its middle: with 5 items, mid is 2, the left page keeps items 0
    // and 1, item 2 moves up and the right half keeps 3 and 4. The right half stays at the old
    // offset, so the parent's pointer stays valid and the promoted item points at the new left
    // page.
    size_t mid = node.items.size() / 2;
    Node left;
    left.items.assign(node.items.begin(), node.items.begin() + mid);
    left.last = node.items[mid].child;
    up = node.items[mid];
    Node right;
    right.items.assign(node.items.begin() + mid + 1, node.items.end());
    right.last = node.last;
    uint32_t leftAt = allocatePage();
    writeNode(leftAt, left);
    writeNode(at, right);
    up.child = leftAt;
  }
  // The new root holds the promoted item with the left half as its child, and the old root page,
  // now the right half, as its last child.
  Node root;  // the root split: a new root above it
  root.items.push_back(up);
  root.last = header_.root;
  uint32_t rootAt = allocatePage();
  writeNode(rootAt, root);
  header_.root = rootAt;
  path_.clear();
}

bool NtxIndex::remove(std::string_view key, uint32_t record) {
  std::vector<std::pair<uint32_t, int>> path;
  descend(path, [&](const Page& p, int i) {
    return compare(keyAt(p, i), recordAt(p, i), key, record) < 0;
  });
  while (!path.empty() && path.back().second >= count(page(path.back().first))) path.pop_back();
  if (path.empty()) return false;
  auto [offset, found] = path.back();
  const Page& p = page(offset);
  if (keyAt(p, found) != key || recordAt(p, found) != record) return false;
  path_.clear();
  Node node = readNode(offset);
  if (node.items[found].child == 0) {
    node.items.erase(node.items.begin() + found);
    writeNode(offset, node);
  } else {  // take the entry just before it from its leaf
    uint32_t down = node.items[found].child;
    // The predecessor is the rightmost entry of the left subtree; the path is extended through
    // slot n of each page down to its leaf.
    for (;;) {
      if (path.size() >= kMaxDepth) damaged("loop in the index tree", this->path());
      const Page& p = page(down);
      int n = count(p);
      path.push_back({down, n});
      if (child(p, n) == 0) break;
      down = child(p, n);
    }
    Node leaf = readNode(down);
    node.items[found].key = leaf.items.back().key;
    node.items[found].record = leaf.items.back().record;
    leaf.items.pop_back();
    writeNode(offset, node);
    writeNode(down, leaf);
    node = leaf;
  }
  // Only a page left with no keys is rebalanced, and never the root alone.
  if (node.items.empty() && path.size() > 1) fixUnderflow(path);
  return true;
}

// The page at the end of path has no keys left: borrow from a sibling or merge with it.
void NtxIndex::fixUnderflow(std::vector<std::pair<uint32_t, int>>& path) {
  while (path.size() > 1) {
    uint32_t emptyAt = path.back().first;
    path.pop_back();
    auto [parentAt, slot] = path.back();
    Node parent = readNode(parentAt);
    Node node = readNode(emptyAt);
    if (!node.items.empty()) return;
    auto childAt = [&](int s) {
      // Slot equal to the parent's size means the parent's last child.
      return s == static_cast<int>(parent.items.size()) ? parent.last : parent.items[s].child;
    };
    if (slot > 0) {
      uint32_t leftAt = childAt(slot - 1);
      Node left = readNode(leftAt);
      Item& sep = parent.items[slot - 1];
      // Borrowing needs more than one key, or the sibling would become empty itself. The separator
      // drops into the empty page, and the left sibling's last key rises to replace it.
      if (left.items.size() > 1) {
        node.items.insert(node.items.begin(), {left.last, sep.record, sep.key});
        sep.record = left.items.back().record;
        sep.key = left.items.back().key;
        left.last = left.items.back().child;
        left.items.pop_back();
        writeNode(leftAt, left);
        writeNode(emptyAt, node);
        writeNode(parentAt, parent);
        return;
      }
      // Merge: the left sibling plus the separator is written over the empty page's offset, which
      // the parent still points at once the separator item is erased.
      left.items.push_back({left.last, sep.record, sep.key});
      left.last = node.last;
      writeNode(emptyAt, left);
      parent.items.erase(parent.items.begin() + slot - 1);
    } else {
      uint32_t rightAt = childAt(slot + 1);
      Node right = readNode(rightAt);
      Item& sep = parent.items[slot];
      if (right.items.size() > 1) {
        node.items.push_back({node.last, sep.record, sep.key});
        node.last = right.items.front().child;
        sep.record = right.items.front().record;
        sep.key = right.items.front().key;
        right.items.erase(right.items.begin());
        writeNode(rightAt, right);
        writeNode(emptyAt, node);
        writeNode(parentAt, parent);
        return;
      }
      // Merge into the right sibling, whose offset the parent keeps; the separator and the empty
      // page's child go in front.
      right.items.insert(right.items.begin(), {node.last, sep.record, sep.key});
      writeNode(rightAt, right);
      parent.items.erase(parent.items.begin() + slot);
    }
    // A parent left without keys but not the root is written with its single child and fixed on
    // the next round.
    if (!parent.items.empty() || path.size() > 1) {
      writeNode(parentAt, parent);
      if (!parent.items.empty()) return;
    } else {
      header_.root = parent.last;  // the root emptied: its only child is the new root
      changed_ = true;
      return;
    }
  }
}

}  // namespace db
