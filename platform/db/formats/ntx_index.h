#pragma once
// An NTX index file (1024-byte pages, B-tree with keys in every page) with a cursor, a page
// cache (ntx_page_cache.h) and the index lock of the shared scheme.

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <time.h>

#include "platform/db/formats/ntx_page_cache.h"
#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/file_map.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/staging.h"
#include "platform/rt/error.h"
#include "platform/rt/expr.h"

namespace db {

inline constexpr int kNtxPageSize = 1024;
// osCode of the EG_SHARED error for an index another program is writing anew (it stays shorter
// than its header while the other program rebuilds it).
inline constexpr int kIndexBeingWritten = EBUSY;
// osCode of the EG_SHARED error for an index another program rebuilt with another definition
// (key, FOR condition, UNIQUE, descending, key size) while it was open here: nothing reads or
// writes its pages with the old layout; it is used again once opened again.
inline constexpr int kIndexRedefined = ESTALE;

struct NtxHeader {
  uint16_t signature = 6;  // 6; 7 with a FOR condition
  uint16_t version = 1;    // counts updates
  uint32_t root = kNtxPageSize;
  uint32_t nextFree = 0;
  uint16_t itemSize = 0;  // keySize + 8
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  uint16_t maxItems = 0;
  uint16_t halfPage = 0;
  std::string keyExpression;
  bool unique = false;
  bool descending = false;
  std::string forCondition;
  std::string tagName;

  // The header's first bytes: what an update changes (version, root, first free page).
  static constexpr size_t kCountersSize = 12;

  // Validates a header page; raises EG_CORRUPTION. The root is checked apart (requireRootWithin),
  // against the file's size read after the header.
  static NtxHeader parse(std::string_view page);
  void requireRootWithin(uint64_t fileSize) const;
  std::string serialize() const;
  // The first kCountersSize bytes of serialize(), what an update writes.
  std::array<char, kCountersSize> counters() const;
  // Whether a file's first kCountersSize bytes show the update this header holds (its version
  // and root: every writer of the format changes one of them at each update).
  bool sameUpdate(std::string_view counters) const;
  // Whether another header defines the same order with the same page layout: the same key,
  // FOR condition, UNIQUE and descending flags, key size and decimals and keys a page.
  bool sameDefinition(const NtxHeader& other) const;
  // Takes the counters of a header read again (sameDefinition holds for it).
  void takeCounters(const NtxHeader& now);
  // Fills itemSize, maxItems and halfPage for keySize.
  void setKeySize(int size, int decimals);
};

class NtxIndex {
 public:
  // Raises EG_OPEN (missing), EG_SHARED (held elsewhere, or kIndexBeingWritten), EG_CORRUPTION
  // (damaged).
  NtxIndex(const std::filesystem::path& path, bool shared, bool readOnly);
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;
  // Writes a new empty index, its version the header's.
  static void create(const std::filesystem::path& path, NtxHeader header);

  const NtxHeader& header() const { return header_; }
  const std::string& path() const { return file_.path(); }
  // The order's name: the tag, else the file's base name, upper case.
  const std::string& name() const { return name_; }
  char keyType() const { return keyType_; }

  // Compiles key and FOR condition; raises the compiler's error.
  void bind(const rt::FieldResolver& fields);
  // Whether the key expression gives keys as wide as the header says (for a sample record).
  bool checkKeySize(const rt::RecordContext& sample);
  // The record's key; nullopt when the FOR condition leaves the record out.
  std::optional<std::string> keyOf(const rt::RecordContext& record);
  // The same into `key`, its memory reused; false when the FOR condition leaves the record out.
  bool keyInto(const rt::RecordContext& record, std::string& key);

  // Cursor. Each returns false at an end (the cursor is then off the index).
  bool first();
  bool last();
  bool next();
  bool prev();
  // First entry whose key begins with or follows key in index order (partial keys compare
  // on their own length); false when none does.
  bool seek(std::string_view key);
  // Positions on the entry (key, record) wherever it stands among the entries of that key;
  // false when there is none (the cursor then stands where the entry would go, or is off).
  bool locate(std::string_view key, uint32_t record);
  const std::string& currentKey() const { return curKey_; }
  uint32_t currentRecord() const { return curRecord_; }
  uint32_t keyCount();

  // Updates: between beginUpdate and endUpdate (the index lock in shared mode). A wait for
  // the lock is bounded: EG_LOCK when it is not granted.
  void beginUpdate();
  void endUpdate();
  // Among equal keys an entry goes in record order where the keys around it are in record
  // order; other programs put a changed key after the keys equal to it.
  void insert(std::string_view key, uint32_t record);
  // Removes the entry (key, record) wherever it stands among the entries of that key; in an
  // order that is not UNIQUE, the record's entry under another key where the key holds none
  // (one another program keyed otherwise), found by a walk of the whole order.
  bool remove(std::string_view key, uint32_t record);
  // The record of the first entry with exactly this key.
  std::optional<uint32_t> holderOf(std::string_view key);
  // A key and its record, for a build.
  using Entry = std::pair<std::string, uint32_t>;
  // Replaces the tree (in an update) with one built bottom up from the entries (in a UNIQUE
  // order, at most one a key), packed as the format's own builds pack it: pages full in key
  // order, the last two of a level evened out, the root last. In a staging the new tree takes the
  // file's pages again, from the first, before it grows the file; else it takes the page of an
  // empty tree (a new index) and grows the file: the old pages stay, unreferenced, and nothing
  // reads them again.
  void buildTree(std::vector<Entry> entries);
  // After a staging that rebuilt the tree whole was written: cuts away the file's pages past the
  // new tree, under the index lock and only while the file is as the commit left it, so that the
  // file ends where a fresh index of the same keys would. Whether the file was cut.
  bool cutToRebuiltTree();

  // Staging, for a batch's commit or a single write's in-place write after its record: the
  // first update takes the index lock (EG_LOCK when it is not granted within the wait bound),
  // drops the pages cached before it and holds it to the end; changed pages are staged
  // (staging.h) until staged() hands them on.
  void beginStaging();
  bool isStaging() const { return stage_ != Stage::none; }
  StagedFile staged();
  // written false: the pages on disk are as before the staging; the cache is discarded.
  void endStaging(bool written);
  // The error to tell for `found`, the staging's write stopped because the file is shorter than
  // the staging found it, its lock still held: while another program has the file open it is
  // rewriting it (a rebuild empties the file, then waits for the lock we hold to write it), in
  // use (EG_SHARED, kIndexBeingWritten); with none, `found`.
  rt::Error whyCutShort(const rt::Error& found) const;
  // Forgets everything cached and reads the header again; raises EG_CORRUPTION for a root
  // past the file's end, EG_SHARED (kIndexBeingWritten) for an index another program is
  // writing anew.
  void reload();
  FileIo& file() { return file_; }

 private:
  struct Item {
    uint32_t child;
    uint32_t record;
    std::array<char, 256> key;  // the header's keySize bytes of it
  };
  struct Node {
    std::vector<Item> items;
    uint32_t last = 0;  // child after the last item
  };
  // A level of a tree being built: the page being filled, and the one written before it.
  struct BuildLevel {
    Node filling;
    Node written;
    uint32_t writtenAt = 0;
  };
  using Page = StagedBytes;
  using Path = std::vector<std::pair<uint32_t, int>>;  // (page, slot) from the root down
  // What the cursor was before a read that may start again.
  struct Cursor {
    Path path;
    std::string key;
    uint32_t record = 0;
    bool past = false;
  };

  const Page& page(uint32_t offset);
  const Page& readPage(uint32_t offset, NtxPageCache::Entry& cached);
  uint16_t count(const Page& p) const;
  const char* item(const Page& p, int i) const;
  uint32_t child(const Page& p, int i) const;
  uint32_t recordAt(const Page& p, int i) const;
  std::string_view keyAt(const Page& p, int i) const;
  void readNode(uint32_t offset, Node& node);
  void writeNode(uint32_t offset, const Node& node);
  template <class WriteItem>
  void layOut(uint32_t offset, int n, WriteItem writeItem, uint32_t last);
  // Writes the page at offset from its copy in copy_, item `gone` left out (-1: none); whether
  // it holds no item then.
  bool relayOut(uint32_t offset, int gone);
  // A key into the leaf in place; false when it does not fit there (the leaf is then staged).
  bool insertIntoLeaf(uint32_t offset, int slot, std::string_view key, uint32_t record);
  // A page to change in place, holding what it holds now unless `whole` (the caller writes
  // all of it); pageChanged writes it when not staging (else it is the staged copy).
  Page& changePage(uint32_t offset, bool whole);
  void pageChanged(uint32_t offset, const Page& p);
  uint32_t allocatePage();
  int compare(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) const;
  int compareKey(std::string_view stored, std::string_view key) const;
  template <class Ahead, class Before>
  void descend(Path& path, Ahead ahead, Before before);
  template <class Ahead>
  void descend(Path& path, Ahead ahead);
  // To where the entry (key, record) stands or would go: after the entries of lesser keys and
  // those of its key that come before it in record order.
  void descendTo(Path& path, std::string_view key, uint32_t record);
  // Walks of a path: each gives the page of the entry it reaches, nullptr past an end.
  const Page* descendLeft(Path& path, uint32_t offset);
  const Page* descendRight(Path& path, uint32_t offset);
  const Page* settle(Path& path);
  const Page* climbBack(Path& path);
  const Page* forward(Path& path);
  const Page* backward(Path& path);
  bool findEntry(Path& path, std::string_view key, uint32_t record);
  bool findRecord(Path& path, uint32_t record);  // the first entry of the record, any key
  bool relocate(std::string_view key, uint32_t record);
  // The cursor's key and record from its entry; false when it is off the index.
  bool load(const Page* entryPage);
  // Holds the index lock for one read in shared mode and picks up other writers' changes.
  struct Restart {};
  template <class Op>
  auto guarded(Op op) -> decltype(op());
  // Whether the file shows the update we read, with no system call: its counters are those we
  // read and it was not emptied since (another program rebuilding it in place empties it, then
  // writes it anew, often with the same counters and size): our seal is unbroken.
  bool headerUnchanged() const;
  // The file's identity, size and change times as fstat gives them.
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{}, changed{};
    bool operator==(const Stamp& other) const;
  };
  Stamp stampNow() const;
  // Under the index lock: whether the file is as we last read or wrote it (headerUnchanged, and
  // the same stamp: a file system that keeps no seal still shows a rewrite there).
  bool current() const;
  // A private copy of the header page holding a seal of ours (where the system maps none: the
  // stamp instead); a file emptied under it loses the seal.
  void placeSeal();
  bool sealed() const;
  // After a read of the header or a write of ours, under the index lock: the stamp to compare.
  void takeStamp();
  // The header as the file holds it, fileSize_ read after it (header_read.h); writersLocked:
  // the index lock is held. A file shorter than its header that another program has open (or
  // that changes meanwhile) is looked at again, under the lock and with it let go between looks
  // (held: the caller holds it), while another program holds it, up to a bound far past what
  // a rebuild takes (a minute). Then it is in use by another program (EG_SHARED,
  // kIndexBeingWritten) where it changed or another program locked it since the wait began, and
  // damaged where its holders only had it open (ntx_lock_table.h), the error naming them. Two looks
  // in a row that find it the same with no other holder find it damaged at once. A staging keeps
  // the lock between looks and waits no longer.
  NtxHeader readHeader(bool writersLocked);
  NtxHeader readHeaderWaiting(bool held);
  // The pages, header and seal read anew, under the lock (held as readHeaderWaiting). A header
  // of another definition raises redefined(), and every later look reads it anew again.
  void readAnew(bool held);
  class ReadGuard {
   public:
    ReadGuard(NtxIndex& index, bool lock);
    ~ReadGuard();

   private:
    NtxIndex& index_;
    bool locked_ = false;
  };
  void refresh();
  [[noreturn]] void lockRefused() const;
  // EG_SHARED, kIndexBeingWritten.
  [[noreturn]] void beingWritten() const;
  rt::Error beingWrittenError() const;
  // EG_SHARED, kIndexRedefined.
  [[noreturn]] void redefined() const;
  bool lockForWriting();
  // For buildTree (ntx_build.cpp).
  void takePagesAgain();
  void addToLevel(std::vector<BuildLevel>& levels, size_t level, Item item);
  uint32_t finishLevels(std::vector<BuildLevel>& levels);
  void fixUnderflow(Path& path);

  FileIo file_;
  bool shared_;
  bool readOnly_;
  NtxHeader header_;
  std::string name_;
  char keyType_ = 'U';
  rt::Expression key_;
  rt::Expression for_;
  std::pmr::unsynchronized_pool_resource pages_{pagePoolOptions(),
                                                hugePageMemory()};  // cached and staged
  NtxPageCache cache_{&pages_, kNtxCachePages};
  Path path_;  // the cursor: from the root to its entry
  std::string curKey_;
  uint32_t curRecord_ = 0;
  bool updating_ = false;
  bool changed_ = false;
  bool relocatedPast_ = false;  // the cursor's entry went; the cursor stands on the next one
  int guards_ = 0;
  bool optimistic_ = false;  // reading cached pages without the lock
  FileMap map_;              // the header page, shared with other writers
  FileMap seal_;             // our copy of it, with the seal
  uint64_t sealValue_ = 0;
  Stamp stamp_;
  uint64_t fileSize_ = 0;
  bool replaced_ = false;  // found changed: its pages and header are read anew
  bool cutShort_ = false;  // the last look at the header found the file shorter than it
  // In a staging that rebuilds the tree: the old pages the new tree takes, up to reuseEnd_.
  uint32_t reuseNext_ = 0, reuseEnd_ = 0;
  // In a staging that rebuilt the tree, and once it is written: the end of the new tree's pages.
  std::optional<uint64_t> rebuiltEnd_;
  // locked: the index lock is held (shared mode) and what the staging changes read under it.
  enum class Stage { none, open, locked };
  Stage stage_ = Stage::none;
  bool stageLocked() const { return stage_ == Stage::locked; }
  bool headerChanged_ = false;  // in the staging
  uint64_t stageSize_ = 0;      // the file's size when the staging took the lock
  Staging staging_;             // the changed pages, and the header to write with them
  // Kept from one call to the next for their memory: no page, path or node is allocated once
  // the index has seen one of its size.
  int readsSaving_ = 0;  // reads under way that saved the cursor in saved_
  Cursor saved_;
  Path edit_;  // of an insert or a remove
  Path walk_;  // among equal keys
  std::array<Node, 3> nodes_;
  std::array<char, 8 + 256> up_;         // the item a split sends up
  std::array<char, kNtxPageSize> copy_;  // a page an edit writes over, as it was
  Page unstaged_;                        // a page changed when not staging
};

}  // namespace db
