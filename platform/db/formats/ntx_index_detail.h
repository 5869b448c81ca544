#pragma once
// Shared by the parts of NtxIndex (not for other callers): the bound on the tree's depth, the
// error for a damaged file, the page fields, the key order and the descent from the root.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/write_path/le_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace db::detail {

inline constexpr int kMaxDepth = 32;  // deeper than any real tree: a loop
// The last page offset a 32-bit child pointer can name.
inline constexpr uint64_t kLastPageAt = 0xFFFFFFFFu / kNtxPageSize * kNtxPageSize;

// Whether the page at offset lies whole within a file of fileSize bytes, in 64 bits: an offset
// near 4 GiB plus a page does not wrap.
inline bool pageWithin(uint64_t offset, uint64_t fileSize) {
  return offset + kNtxPageSize <= fileSize;
}

// Raises EG_CORRUPTION for the index at path.
[[noreturn]] void damaged(const std::string& what, const std::string& path = {});

// Byte order (memcmp's) of n bytes, inline: keys are a few dozen bytes, and a search compares
// many of them. Sixteen bytes at a time where the machine compares them at once, else a word at a
// time; past the last whole block the block that ends with the last byte is compared (the bytes
// before it are equal by then).
inline int compareWords(const char* a, const char* b) {
  uint64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  if (x == y) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    x = __builtin_bswap64(x);
    y = __builtin_bswap64(y);
  }
  return x < y ? -1 : 1;
}

inline int compareBytes(const char* a, const char* b, size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    const size_t last = n - 16;
    for (size_t at = 0;; at = std::min(at + 16, last)) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      const unsigned differ =
          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
      if (differ) {
        const size_t i = at + std::countr_zero(differ);
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
      }
      if (at == last) return 0;
    }
  }
#endif
  if (n >= 8) {
    const size_t last = n - 8;
    for (size_t at = 0; at < last; at += 8)
      if (const int c = compareWords(a + at, b + at)) return c;
    return compareWords(a + last, b + last);
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
  return 0;
}

}  // namespace db::detail

namespace db {

// A page from the cache, else read (readPage). A page is searched through its offset table, its
// items in no order: in an update, whose pages lie anywhere in the tree, all its lines are asked
// for at once rather than one miss after another; reads in key order come back to the pages they
// have just read.
inline const NtxIndex::Page& NtxIndex::page(uint32_t offset) {
  if (offset < kNtxPageSize || offset % kNtxPageSize || !detail::pageWithin(offset, fileSize_))
    detail::damaged("page offset out of range", path());
  NtxPageCache::Entry& cached = cache_.entry(offset);
  const Page* p = cached.staged ? cached.staged : &cached.page;
  if (!cached.staged && p->empty()) return readPage(offset, cached);
  if (updating_)
    for (int at = 0; at < kNtxPageSize; at += 64) __builtin_prefetch(p->data() + at);
  return *p;
}

// Page fields and key order, inline: every search and edit of the tree runs through them.
inline uint16_t NtxIndex::count(const Page& p) const {
  return get16(p.data());
}
inline const char* NtxIndex::item(const Page& p, int i) const {
  return p.data() + get16(p.data() + 2 + 2 * i);
}
inline uint32_t NtxIndex::child(const Page& p, int i) const {
  return get32(item(p, i));
}
inline uint32_t NtxIndex::recordAt(const Page& p, int i) const {
  return get32(item(p, i) + 4);
}
inline std::string_view NtxIndex::keyAt(const Page& p, int i) const {
  return std::string_view(item(p, i) + 8, header_.keySize);
}

inline int NtxIndex::compare(std::string_view a, uint32_t ra, std::string_view b,
                             uint32_t rb) const {
  int c = detail::compareBytes(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c == 0) c = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  if (c != 0) return header_.descending ? -c : c;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

inline int NtxIndex::compareKey(std::string_view stored, std::string_view key) const {
  int c = detail::compareBytes(stored.data(), key.data(), std::min(stored.size(), key.size()));
  return header_.descending ? -c : c;
}

// Writes the page at offset whole, as every writer of the format lays one out: the offset table
// in slot order, n items in the first slots (writeItem(i, at) puts item i at `at`), `last` as
// the child after them, the rest zero.
template <class WriteItem>
void NtxIndex::layOut(uint32_t offset, int n, WriteItem writeItem, uint32_t last) {
  Page& p = changePage(offset, true);
  p.resize(kNtxPageSize);
  char* const start = p.data();
  put16(start, static_cast<uint16_t>(n));
  const int first = 2 + 2 * (header_.maxItems + 1);
  for (int i = 0; i <= header_.maxItems; ++i)
    put16(start + 2 + 2 * i, static_cast<uint16_t>(first + i * header_.itemSize));
  for (int i = 0; i < n; ++i) writeItem(i, start + first + i * header_.itemSize);
  char* const end = start + first + n * header_.itemSize;
  put32(end, last);
  std::memset(end + 4, 0, kNtxPageSize - (end + 4 - start));
  pageChanged(offset, p);
}

// Descends to the first entry that `before` does not place ahead of the target, recording
// (page, slot) on every level; the path ends in a leaf. `ahead` places an entry ahead by its key
// alone (where it does, `before` does too): a page's keys are in order, so a search by halves
// finds the first key not ahead, and a scan from there passes the entries of the target's key
// that `before` still places ahead (those equal keys need not be in record order). The slot is
// the one a scan of the whole page from its first key would stop at.
template <class Ahead, class Before>
void NtxIndex::descend(Path& path, Ahead ahead, Before before) {
  path.clear();
  uint32_t offset = header_.root;
  for (;;) {
    if (path.size() >= detail::kMaxDepth) detail::damaged("loop in the index tree", this->path());
    const Page& p = page(offset);
    const int end = count(p);
    int i = 0;
    for (int n = end; n > 0;) {
      const int half = n / 2;
      if (ahead(p, i + half)) {
        i += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    while (i < end && before(p, i)) ++i;
    path.push_back({offset, i});
    uint32_t c = child(p, i);
    if (c == 0) return;
    offset = c;
  }
}

// The same where the entries' keys alone place them (a predicate in key order).
template <class Ahead>
void NtxIndex::descend(Path& path, Ahead ahead) {
  descend(path, ahead, [](const Page&, int) { return false; });
}

}  // namespace db
