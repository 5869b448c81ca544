// NtxIndex: the header page, opening and creating an index, and the keys of records.

#include "platform/db/formats/ntx_index.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/db/formats/header_read.h"
#include "platform/db/formats/ntx_index_detail.h"
#include "platform/db/formats/ntx_key.h"
#include "platform/db/formats/ntx_lock_table.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"
#include "platform/rt/symbol.h"

namespace db {
namespace detail {

// Raises EG_CORRUPTION as an index error; NtxHeader::parse calls it without a path, and readHeader
// adds the file's name afterwards.
void damaged(const std::string& what, const std::string& path) {
  rt::raise(rt::EG_CORRUPTION, "DBFNTX", "index", "Damaged index: " + what, path);
}

}  // namespace detail

using detail::damaged;

namespace {

constexpr size_t kExprSize = 256;
constexpr size_t kVersionAt = 2, kRootAt = 4, kNextFreeAt = 8;
constexpr size_t kKeyExprAt = 22, kUniqueAt = 278, kDescendAt = 280, kForAt = 282, kTagAt = 538,
                 kTagSize = 12;

// Returns the bytes of a fixed-size header slot up to its first NUL, or the whole slot when it has
// none.
std::string cString(std::string_view page, size_t at, size_t size) {
  std::string_view s = page.substr(at, size);
  return std::string(s.substr(0, s.find('\0')));
}

}  // namespace

NtxHeader NtxHeader::parse(std::string_view page) {
  if (page.size() < static_cast<size_t>(kNtxPageSize)) damaged("file shorter than its header");
  NtxHeader h;
  const char* p = page.data();
  h.signature = get16(p);
  h.version = get16(p + kVersionAt);
  h.root = get32(p + kRootAt);
  h.nextFree = get32(p + kNextFreeAt);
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
  // The low bit is ignored because counters() writes 6 without a for condition and 7 with one.
  if ((h.signature & 0xFFFE) != 6) damaged("not an NTX file");
  if (h.keySize == 0 || h.keySize > 256 || h.itemSize != h.keySize + 8)
    damaged("key size does not match the item size");
  // A page holds a 2-byte count, then maxItems+1 two-byte item offsets, then as many items of
  // itemSize bytes (the layout create() writes), and all of it must fit in one page.
  if (h.maxItems < 2 || 2 + (h.maxItems + 1) * (2 + h.itemSize) > kNtxPageSize)
    damaged("bad number of items per page");
  if (h.keyDecimals >= h.keySize) damaged("bad key decimals");
  // The root must be a whole page at or past the header's own page; requireRootWithin checks that
  // it lies within the file once the size is known.
  if (h.root < kNtxPageSize || h.root % kNtxPageSize) damaged("root page out of range");
  if (h.keyExpression.empty()) damaged("no key expression");
  return h;
}

void NtxHeader::requireRootWithin(uint64_t fileSize) const {
  if (!detail::pageWithin(root, fileSize)) damaged("root page out of range");
}

std::array<char, NtxHeader::kCountersSize> NtxHeader::counters() const {
  std::array<char, kCountersSize> h;
  // The signature records whether there is a for condition, followed by the version, root and next
  // free page; sameUpdate compares the version and root from these bytes alone.
  put16(h.data(), forCondition.empty() ? 6 : 7);
  put16(h.data() + kVersionAt, version);
  put32(h.data() + kRootAt, root);
  put32(h.data() + kNextFreeAt, nextFree);
  return h;
}

bool NtxHeader::sameUpdate(std::string_view counters) const {
  return counters.size() >= kCountersSize && get16(counters.data() + kVersionAt) == version &&
         get32(counters.data() + kRootAt) == root;
}

bool NtxHeader::sameDefinition(const NtxHeader& other) const {
  return keyExpression == other.keyExpression && forCondition == other.forCondition &&
         unique == other.unique && descending == other.descending && keySize == other.keySize &&
         keyDecimals == other.keyDecimals && itemSize == other.itemSize &&
         maxItems == other.maxItems;
}

// Adopts only the fields another writer changes on an update, keeping this header's definition.
void NtxHeader::takeCounters(const NtxHeader& now) {
  version = now.version;
  root = now.root;
  nextFree = now.nextFree;
}

std::string NtxHeader::serialize() const {
  std::string page(kNtxPageSize, '\0');
  char* p = page.data();
  const std::array<char, kCountersSize> first = counters();
  std::memcpy(p, first.data(), first.size());
  put16(p + 12, itemSize);
  put16(p + 14, keySize);
  put16(p + 16, keyDecimals);
  put16(p + 18, maxItems);
  put16(p + 20, halfPage);
  // Each string is cut one byte short of its slot, so the zeroed page keeps a terminating NUL for
  // cString.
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
  // Each item costs its key, 8 more bytes and a 2-byte offset, and one slot is kept beyond the
  // maximum. An odd maximum above 2 is rounded down to even so that halfPage is exactly half.
  int items = (kNtxPageSize - 2) / (size + 10) - 1;
  if (items % 2 && items > 2) --items;
  maxItems = static_cast<uint16_t>(items);
  halfPage = static_cast<uint16_t>(items / 2);
}

NtxIndex::NtxIndex(const std::filesystem::path& path, bool shared, bool readOnly)
    : file_(FileIo::openShared(path, shared, readOnly)),
      shared_(shared),
      readOnly_(readOnly),
      staging_(file_, &pages_) {
  if (shared_) map_.map(file_.descriptor(), kNtxPageSize);  // other writers' version counter
  placeSeal();
  header_ = readHeaderWaiting(false);
  takeStamp();
  // The name is the header's tag name, or else the file name without its extension, upper-cased.
  name_ = rt::upperAscii(header_.tagName.empty() ? path.stem().string() : header_.tagName);
}

NtxHeader NtxIndex::readHeader(bool writersLocked) {
  NtxHeader header;
  try {
    // The lock counts as already held when the caller holds it or the file is opened exclusively;
    // otherwise readHeaderAndSize retries once under it.
    readHeaderAndSize(
        file_, writersLocked || !shared_, "Index",
        [&] {
          std::string page(kNtxPageSize, '\0');
          page.resize(file_.readAt(0, page.data(), page.size()));
          // cutShort_ marks a file too short for its header page or its root; readHeaderWaiting
          // waits only on failures where it is set.
          cutShort_ = page.size() < kNtxPageSize;
          header = NtxHeader::parse(page);
        },
        [&](uint64_t size) {
          cutShort_ = !detail::pageWithin(header.root, size);
          header.requireRootWithin(size);
          fileSize_ = size;
        });
  } catch (const rt::RuntimeError& e) {
    // Errors raised without a file name, such as parse's, are given this index's path before being
    // rethrown.
    if (!e.error().fileName.empty()) throw;
    rt::Error error = e.error();
    error.fileName = path();
    throw rt::RuntimeError(error);
  }
  return header;
}

namespace {

// How long a file found short is waited for while another program holds it (far past what a
// rebuild in place takes, however loaded the machine), how often it is looked at meanwhile, and
// whether the system's lock table is read for other programs on it.
struct RebuildWait {
  std::chrono::milliseconds between{20};
  std::chrono::milliseconds bound{60'000};
  bool othersMay = true;
};

RebuildWait& rebuildWait() {
  static RebuildWait wait;
  return wait;
}

std::atomic<int> shortLooks{0};  // looks at files found short, program-wide

// Raises the damage found, naming the programs that still have the file open.
[[noreturn]] void stillOpenElsewhere(rt::Error damage, const OtherHolders& others) {
  std::string names;
  for (const pid_t pid : others.open) names += (names.empty() ? "" : ", ") + processName(pid);
  damage.description += " (still open in " + names + ")";
  throw rt::RuntimeError(damage);
}

}  // namespace

// A seam for tests and fuzzing, declared in tests/support/db/ntx_wait_seam.h: the waits for
// another program's rebuild shortened (zero: every look at once), and for a file no other
// program can hold, the lock table left unread.
void setRebuildWait(std::chrono::milliseconds between, std::chrono::milliseconds bound,
                    bool othersMay) {
  rebuildWait() = {between, bound, othersMay};
}

std::chrono::milliseconds setRebuildBound(std::chrono::milliseconds bound) {
  return std::exchange(rebuildWait().bound, bound);
}

int rebuildLooks() {
  return shortLooks.load();
}

NtxHeader NtxIndex::readHeaderWaiting(bool held) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<Stamp> last;
  bool written = false;      // changed, or locked by another program, since the wait began
  bool quietBefore = false;  // the look before found it short, the same, and no holder
  for (;;) {
    try {
      return readHeader(held);
    } catch (const rt::RuntimeError& e) {
      // Found short, then its lock refused for the look under it: another program writes it.
      const bool refused = e.error().genCode == rt::EG_LOCK;
      // Waiting applies only to a shared file whose failure found it short, whether damaged or
      // with its lock refused. Any other error, or an exclusive open, raises at once.
      if ((e.error().genCode != rt::EG_CORRUPTION && !refused) || !cutShort_ || !shared_) throw;
      ++shortLooks;
      const Stamp now = stampNow();
      const OtherHolders others = rebuildWait().othersMay ? othersOn(now.inode) : OtherHolders{};
      // Counts as writing: a change in the file's stamp since the last look, a holder in the lock
      // table that is writing, or a refused lock.
      const bool writing = (last && !(now == *last)) || others.writing || refused;
      written = written || writing;
      const bool quiet = !writing && !others.any();
      if (quiet && quietBefore) throw;  // the same across two looks with no holder: damaged
      quietBefore = quiet;
      last = now;
      // While a staging holds the lock, a short file showing any sign of other programs is
      // reported at once as being written rather than waited for.
      if (stageLocked() && !quiet) beingWritten();
      // Past the bound, a file seen written during the wait is reported as being written
      // (retryable). One only held open names its holders; otherwise the damage stands.
      if (std::chrono::steady_clock::now() - start >= rebuildWait().bound) {
        if (written) beingWritten();
        if (!others.open.empty()) stillOpenElsewhere(e.error(), others);  // only marked open
        throw;
      }
    }
    // The lock let go between looks: the writer takes it to write the file. A staging keeps it.
    const bool letGo = held && !stageLocked();
    if (letGo) file_.unlock(kLockBase, 1);
    std::this_thread::sleep_for(rebuildWait().between);
    // A lock the caller held that cannot be taken back is reported through lockRefused.
    if (letGo && !file_.lockWithin(kLockBase, 1, false)) lockRefused();
  }
}

rt::Error NtxIndex::beingWrittenError() const {
  rt::Error e = rt::makeError(rt::EG_SHARED, "DBFNTX", "index",
                              "Index is being written by another program", path());
  e.osCode = kIndexBeingWritten;
  e.canRetry = true;
  return e;
}

void NtxIndex::beingWritten() const {
  throw rt::RuntimeError(beingWrittenError());
}

rt::Error NtxIndex::whyCutShort(const rt::Error& found) const {
  // This applies only in shared mode with a staging lock held: a file now shorter than the staging
  // recorded counts as being written, and only when other programs have it.
  const bool cut = shared_ && stageLocked() && file_.size() < stageSize_;
  return cut && othersOn(stampNow().inode).any() ? beingWrittenError() : found;
}

void NtxIndex::redefined() const {
  rt::Error e =
      rt::makeError(rt::EG_SHARED, "DBFNTX", "index",
                    "Another program rebuilt " + std::filesystem::path(path()).filename().string() +
                        " with another definition; open it again",
                    path());
  e.osCode = kIndexRedefined;
  rt::raise(e);
}

NtxIndex::~NtxIndex() = default;

void NtxIndex::create(const std::filesystem::path& path, NtxHeader header) {
  // A new index has its root on the page right after the header and no free page.
  header.root = kNtxPageSize;
  header.nextFree = 0;
  FileIo file = FileIo::create(path);
  std::string data = header.serialize();
  std::string root(kNtxPageSize, '\0');
  // The empty root's offset table points each slot at its item's place after the table; its count
  // stays 0.
  for (int i = 0; i <= header.maxItems; ++i)
    put16(root.data() + 2 + 2 * i, 2 + 2 * (header.maxItems + 1) + i * header.itemSize);
  file.writeAt(0, (data + root).data(), 2 * kNtxPageSize);
}

void NtxIndex::bind(const rt::FieldResolver& fields) {
  key_ = rt::compileExpression(header_.keyExpression, fields);
  if (!header_.forCondition.empty()) for_ = rt::compileExpression(header_.forCondition, fields);
}

bool NtxIndex::checkKeySize(const rt::RecordContext& sample) {
  // Evaluates the key on a sample record and checks its width against the header: character keys
  // must match exactly, dates must be 8 bytes, logicals 1, and numbers of any size pass.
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

std::optional<std::string> NtxIndex::keyOf(const rt::RecordContext& record) {
  std::string key;
  // Returns none when the record fails the for condition.
  if (!keyInto(record, key)) return std::nullopt;
  return key;
}

bool NtxIndex::keyInto(const rt::RecordContext& record, std::string& key) {
  if (for_.valid()) {
    rt::Value ok = for_.evaluate(record);
    // Only a logical true admits the record, so a non-logical result counts as false.
    if (!ok.isLogic() || !ok.logic()) return false;
  }
  key.clear();
  // Text keys are appended without building a Value, then padded with blanks or cut to the key
  // size.
  if (key_.appendText(record, key)) {  // a character key, built in place
    keyType_ = 'C';
    key.resize(header_.keySize, ' ');
    return true;
  }
  rt::Value value = key_.evaluate(record);
  // Other types are encoded at the header's size and decimals, and keyType_ records the type of
  // the last key built.
  keyType_ = db::keyType(value);
  key = encodeKey(value, header_.keySize, header_.keyDecimals);
  return true;
}

}  // namespace db
