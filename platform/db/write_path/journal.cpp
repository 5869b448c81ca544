// Layout: "TSJ3"; table name (u16 length, bytes); file count (u32), per file: name (u16 length,
// bytes), size before (u64), size after (u64); region count (u32), per region: file (u16),
// offset (u64), length (u64), before-image (u32 length, bytes), one u64 fingerprint per block
// touched; run count (u32), per run of whole writes side by side of one length: file (u16),
// offset (u64), length (u32), count (u32), with before (u8), per write and block touched its
// after (u64) and, with before, its before fingerprint (u64); then the fingerprint (u64) of
// everything before it. Little-endian throughout. A "TSJ2" journal (the build before) ends after
// its regions: it is read as one without whole writes.
#include "platform/db/write_path/journal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/db/write_path/le_bytes.h"
#include "platform/rt/files.h"

namespace db {
namespace {

namespace fs = std::filesystem;
constexpr char kMagic[4] = {'T', 'S', 'J', '3'};
constexpr char kMagicBefore[4] = {'T', 'S', 'J', '2'};  // no whole writes

// The version of a journal's first bytes: 3, 2, or 0 (none of ours).
int versionOf(std::string_view in) {
  if (in.substr(0, 4) == std::string_view(kMagic, 4)) return 3;
  if (in.substr(0, 4) == std::string_view(kMagicBefore, 4)) return 2;
  return 0;
}

template <int N, class T>
void append(std::string& out, T value) {
  char b[8];
  if constexpr (N == 2) put16(b, static_cast<uint32_t>(value));
  if constexpr (N == 4) put32(b, static_cast<uint32_t>(value));
  if constexpr (N == 8) put64(b, static_cast<uint64_t>(value));
  out.append(b, N);
}

void appendText(std::string& out, std::string_view text) {
  append<2>(out, text.size());
  out += text;
}

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

// Whether a write joins the run of the one before it: side by side, of one file and length.
bool joinsRun(const JournalWrite& last, const JournalWrite& next) {
  return next.file == last.file && next.length == last.length &&
         next.offset == last.offset + last.length && next.before.empty() == last.before.empty();
}

// Reads the fields of a journal in order; throws std::out_of_range past its end.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::string_view take(size_t n) {
    if (in_.size() - at_ < n) throw std::out_of_range("journal");
    at_ += n;
    return in_.substr(at_ - n, n);
  }
  uint16_t u16() { return get16(take(2).data()); }
  uint32_t u32() { return get32(take(4).data()); }
  uint64_t u64() { return get64(take(8).data()); }
  std::string text() { return std::string(take(u16())); }
  bool done() const { return at_ == in_.size(); }
  // Whether n items of `each` bytes fit in what is left (before a loop reads them).
  bool fits(uint64_t n, uint64_t each) const { return n <= (in_.size() - at_) / each; }

 private:
  std::string_view in_;
  size_t at_ = 0;
};

constexpr uint64_t kPrintSeed = 0x9E3779B97F4A7C15ULL;

// One word into a fingerprint's chain.
inline void step(uint64_t& h, const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  h = (h ^ word) * 0x100000001B3ULL;
  h ^= h >> 29;
}

// The end of a chain: the last bytes short of a word, and the final mix.
uint64_t finish(uint64_t h, const char* tail, size_t size) {
  uint64_t last = 0;
  std::memcpy(&last, tail, size);
  return mix(h ^ last);
}

// Four fingerprints with their chains interleaved: each step waits on its own chain's
// multiply only.
void fourAtOnce(std::span<const std::string_view, 4> in, std::span<uint64_t, 4> out) {
  const char *p0 = in[0].data(), *p1 = in[1].data(), *p2 = in[2].data(), *p3 = in[3].data();
  uint64_t h0 = kPrintSeed ^ in[0].size(), h1 = kPrintSeed ^ in[1].size(),
           h2 = kPrintSeed ^ in[2].size(), h3 = kPrintSeed ^ in[3].size();
  const size_t words = std::min({in[0].size(), in[1].size(), in[2].size(), in[3].size()}) / 8;
  for (size_t at = 0; at < 8 * words; at += 8) {
    step(h0, p0 + at);
    step(h1, p1 + at);
    step(h2, p2 + at);
    step(h3, p3 + at);
  }
  const uint64_t h[] = {h0, h1, h2, h3};
  for (int k = 0; k < 4; ++k) {
    uint64_t chain = h[k];
    size_t at = 8 * words;
    for (; at + 8 <= in[k].size(); at += 8) step(chain, in[k].data() + at);
    out[k] = finish(chain, in[k].data() + at, in[k].size() - at);
  }
}

}  // namespace

Fingerprinter::Fingerprinter(uint64_t size) : h_(kPrintSeed ^ size) {}

void Fingerprinter::add(std::string_view bytes) {
  if (carried_ > 0) {  // finish the word the last piece began
    const size_t take = std::min(bytes.size(), 8 - carried_);
    std::memcpy(carry_ + carried_, bytes.data(), take);
    carried_ += take;
    bytes.remove_prefix(take);
    if (carried_ < 8) return;
    step(h_, carry_);
    carried_ = 0;
  }
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) step(h_, bytes.data() + i);
  carried_ = bytes.size() - i;
  std::memcpy(carry_, bytes.data() + i, carried_);
}

uint64_t Fingerprinter::done() const {
  return finish(h_, carry_, carried_);
}

uint64_t fingerprint(std::string_view bytes) {
  Fingerprinter print(bytes.size());
  print.add(bytes);
  return print.done();
}

void fingerprints(std::span<const std::string_view> in, std::span<uint64_t> out) {
  size_t i = 0;
  for (; i + 4 <= in.size(); i += 4)
    fourAtOnce(in.subspan(i).first<4>(), out.subspan(i).first<4>());
  for (; i < in.size(); ++i) out[i] = fingerprint(in[i]);
}

fs::path journalPath(const fs::path& table) {
  fs::path journal = table;
  return journal.replace_extension(".jnl");
}

fs::path keptJournalPath(const fs::path& table) {
  return journalPath(table) += ".kept";
}

fs::path settledJournalPath(const fs::path& table) {
  return journalPath(table) += ".settled";
}

bool wellFormed(const JournalRegion& region, const JournalFile& file) {
  const uint64_t inside = region.offset < file.sizeBefore ? region.length : 0;
  return region.length > 0 && region.length <= file.sizeAfter &&
         region.offset <= file.sizeAfter - region.length && region.before.size() == inside &&
         (inside == 0 || region.length <= file.sizeBefore - region.offset);
}

EncodedJournal::EncodedJournal(const Journal& journal) {
  size_t size = 64 + journal.table.size();
  for (const JournalFile& file : journal.files) size += 24 + file.name.size();
  for (const JournalRegion& region : journal.regions) size += 24 + 8 * region.after.size();
  for (const JournalWrite& write : journal.writes)
    size += 19 + 8 * (write.after.size() + write.before.size());
  fields_.reserve(size);
  struct Image {
    size_t at;  // where it stands among the fields
    std::string_view bytes;
  };
  std::vector<Image> images;
  images.reserve(journal.regions.size());
  fields_.append(kMagic, 4);
  appendText(fields_, journal.table);
  append<4>(fields_, journal.files.size());
  for (const JournalFile& file : journal.files) {
    appendText(fields_, file.name);
    append<8>(fields_, file.sizeBefore);
    append<8>(fields_, file.sizeAfter);
  }
  append<4>(fields_, journal.regions.size());
  for (const JournalRegion& region : journal.regions) {
    append<2>(fields_, region.file);
    append<8>(fields_, region.offset);
    append<8>(fields_, region.length);
    append<4>(fields_, region.before.size());
    if (!region.before.empty()) images.push_back({fields_.size(), region.before});
    for (uint64_t print : region.after) append<8>(fields_, print);
  }
  const std::vector<JournalWrite>& writes = journal.writes;
  std::vector<size_t> runs;  // where each begins
  for (size_t i = 0; i < writes.size(); ++i)
    if (i == 0 || !joinsRun(writes[i - 1], writes[i])) runs.push_back(i);
  append<4>(fields_, runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    const JournalWrite& first = writes[runs[r]];
    const size_t end = r + 1 < runs.size() ? runs[r + 1] : writes.size();
    append<2>(fields_, first.file);
    append<8>(fields_, first.offset);
    append<4>(fields_, first.length);
    append<4>(fields_, end - runs[r]);
    fields_ += first.before.empty() ? '\0' : '\1';
    for (size_t i = runs[r]; i < end; ++i)
      for (size_t k = 0; k < writes[i].after.size(); ++k) {
        append<8>(fields_, writes[i].after[k]);
        if (!writes[i].before.empty()) append<8>(fields_, writes[i].before[k]);
      }
  }
  auto piece = [this](std::string_view bytes) {
    pieces_.push_back({const_cast<char*>(bytes.data()), bytes.size()});
    size_ += bytes.size();
  };
  pieces_.reserve(2 * images.size() + 2);
  size_t from = 0;
  for (const Image& image : images) {
    piece(std::string_view(fields_).substr(from, image.at - from));
    piece(image.bytes);
    from = image.at;
  }
  piece(std::string_view(fields_).substr(from));
  Fingerprinter print(size_);
  for (const iovec& p : pieces_) print.add({static_cast<const char*>(p.iov_base), p.iov_len});
  put64(check_, print.done());
  piece({check_, sizeof check_});
}

namespace {

// Reads the whole writes of a journal: each run bounded by the file's size after the batch (and
// before it, with before-images) and by the bytes left, before its writes are read.
bool readWrites(Reader& read, Journal& j) {
  const uint32_t runs = read.u32();
  if (!read.fits(runs, 19)) return false;
  for (uint32_t r = 0; r < runs; ++r) {
    const uint16_t file = read.u16();
    const uint64_t offset = read.u64();
    const uint64_t length = read.u32();
    const uint32_t count = read.u32();
    const uint8_t withBefore = static_cast<uint8_t>(read.take(1)[0]);
    if (file >= j.files.size() || length == 0 || count == 0 || withBefore > 1) return false;
    const uint64_t limit = withBefore ? j.files[file].sizeBefore : j.files[file].sizeAfter;
    if (offset > limit || count > (limit - offset) / length ||
        !read.fits(count, 8 + withBefore * 8))
      return false;
    if (!j.writes.empty() && j.writes.back().file == file && j.writes.back().offset > offset)
      return false;  // in offset order per file
    for (uint32_t i = 0; i < count; ++i) {
      JournalWrite& write = j.writes.emplace_back();
      write.file = file;
      write.offset = offset + i * length;
      write.length = length;
      const uint64_t blocks = blockCount(write.offset, length);
      if (!read.fits(blocks, 8 + withBefore * 8)) return false;
      write.after.resize(blocks);
      if (withBefore) write.before.resize(blocks);
      for (uint64_t k = 0; k < blocks; ++k) {
        write.after[k] = read.u64();
        if (withBefore) write.before[k] = read.u64();
      }
    }
  }
  return true;
}

}  // namespace

std::optional<Journal> decodeJournal(std::string_view in) {
  const int version = versionOf(in);
  if (in.size() < 16 || version == 0 ||
      get64(in.data() + in.size() - 8) != fingerprint(in.substr(0, in.size() - 8)))
    return std::nullopt;
  Reader read(in.substr(4, in.size() - 12));
  try {
    Journal j;
    j.table = read.text();
    if (!rt::isPlainFileName(j.table)) return std::nullopt;
    const uint32_t files = read.u32();
    if (files == 0 || files > 0xFFFF || !read.fits(files, 18)) return std::nullopt;
    for (uint32_t n = files; n > 0; --n) {
      JournalFile& file = j.files.emplace_back();
      file.name = read.text();
      file.sizeBefore = read.u64();
      file.sizeAfter = read.u64();
      if (!rt::isPlainFileName(file.name) || file.sizeAfter < file.sizeBefore) return std::nullopt;
    }
    const uint32_t regions = read.u32();
    if (!read.fits(regions, 30)) return std::nullopt;  // each with one fingerprint at least
    for (uint32_t n = regions; n > 0; --n) {
      JournalRegion& region = j.regions.emplace_back();
      region.file = read.u16();
      region.offset = read.u64();
      region.length = read.u64();
      region.before = read.take(read.u32());
      if (region.file >= j.files.size()) return std::nullopt;
      if (!wellFormed(region, j.files[region.file])) return std::nullopt;
      const uint64_t blocks = blockCount(region.offset, region.length);
      if (!read.fits(blocks, 8)) return std::nullopt;
      region.after.resize(blocks);
      for (uint64_t& print : region.after) print = read.u64();
    }
    if (version == 3 && !readWrites(read, j)) return std::nullopt;
    if (!read.done()) return std::nullopt;
    return j;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

uint64_t journalBound(std::span<const JournalFile> files) {
  constexpr uint64_t kMostCounted = uint64_t{1} << 56;
  uint64_t before = 0;
  for (const JournalFile& file : files) before = std::min(kMostCounted, before + file.sizeBefore);
  return kJournalAllowance + 4 * before;
}

std::optional<std::vector<JournalFile>> journalHeadFiles(std::string_view in) {
  if (versionOf(in) == 0) return std::nullopt;
  Reader read(in.substr(4));
  try {
    if (!rt::isPlainFileName(read.text())) return std::nullopt;
    const uint32_t count = read.u32();
    if (count == 0 || count > 0xFFFF || !read.fits(count, 18)) return std::nullopt;
    std::vector<JournalFile> files(count);
    for (JournalFile& file : files) {
      file.name = read.text();
      file.sizeBefore = read.u64();
      file.sizeAfter = read.u64();
      if (!rt::isPlainFileName(file.name)) return std::nullopt;
    }
    return files;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

std::vector<std::string> journalFileNames(std::string_view in) {
  std::vector<std::string> names;
  if (versionOf(in) == 0) return names;
  Reader read(in.substr(4));
  try {
    names.push_back(read.text());  // the table, named again as the first file
    if (!rt::isPlainFileName(names.back())) return {};
    for (uint32_t n = read.u32(); n > 0 && n <= 0xFFFF; --n) {
      std::string name = read.text();
      read.u64();
      read.u64();
      if (!rt::isPlainFileName(name)) break;
      names.push_back(std::move(name));
    }
  } catch (const std::out_of_range&) {
    // as far as the bytes go
  }
  return names;
}

}  // namespace db
