// The write-batch protocol: commit through the journal, and recovery of a dead writer's batch.
#include "platform/db/write_path/pager.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "platform/db/write_path/lock_offsets.h"
#include "platform/db/write_path/storage.h"
#include "platform/db/write_path/together.h"
#include "platform/rt/check.h"
#include "platform/rt/code_page.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/file_spec.h"
#include "platform/rt/scope_guards.h"
#include "platform/rt/symbol.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// A file's header: the bytes a commit writes after all its other changes.
constexpr uint64_t kHeaderBytes = 32;
// The largest page of the files a batch writes (an index's): a file that ends inside a page
// grows from the next page edge.
constexpr uint64_t kLargestPage = 1024;

// osCode: what the system refused with (errno), 0 where it refused nothing.
rt::Error batchError(int genCode, const std::string& description, const fs::path& file,
                     int osCode = 0) {
  rt::Error error = rt::makeError(genCode, "DBFNTX", "batch", description, file.string());
  error.osCode = osCode;
  return error;
}

[[noreturn]] void fail(int genCode, const std::string& description, const fs::path& file,
                       int osCode = 0) {
  throw rt::RuntimeError(batchError(genCode, description, file, osCode));
}

// EG_WRITE for the call the system refused (by default just now), keeping its code.
rt::Error refusal(const std::string& what, const fs::path& file, int code = errno) {
  return batchError(rt::EG_WRITE, what + ": " + rt::systemErrorText(code), file, code);
}

[[noreturn]] void refused(const std::string& what, const fs::path& file, int code = errno) {
  throw rt::RuntimeError(refusal(what, file, code));
}

std::string nameOf(const fs::path& path) {
  return path.filename().string();
}

void syncAll(const std::vector<FileIo*>& files) {
  std::vector<std::function<void()>> syncs;
  syncs.reserve(files.size());
  for (FileIo* file : files) syncs.push_back([file] { file->sync(); });
  runTogether(syncs);
}

// Raises EG_CORRUPTION when another program has cut the file shorter than `size` (what the
// batch found, or what it has written since): nothing is written into the hole.
void requireSize(const FileIo& file, uint64_t size) {
  if (file.size() < size)
    fail(rt::EG_CORRUPTION, "File shorter than the batch found it", file.path());
}

// Whether a change at the offset falls on a file's header (begins in its first bytes).
bool onHeader(uint64_t offset) {
  return offset < kHeaderBytes;
}

// Changes this close are written in one write, with the bytes between as they stand, where the
// batch holds those bytes locked (StagedFile::held); a gathered write spans at most
// kLargestGather bytes.
constexpr uint64_t kGatherGap = 16 << 10;
constexpr uint64_t kLargestGather = 1 << 20;

// Whether [from, to) lies inside the file's old size and in one stretch the batch holds.
bool rewritable(const StagedFile& f, uint64_t from, uint64_t to) {
  if (to > f.originalSize) return false;
  auto after =
      std::upper_bound(f.held.begin(), f.held.end(), from,
                       [](uint64_t at, const auto& stretch) { return at < stretch.first; });
  return after != f.held.begin() && std::prev(after)->second >= to;
}

iovec pieceOf(std::string_view bytes) {
  return {const_cast<char*>(bytes.data()), bytes.size()};
}

// A piece of a gathered write between two changes: its place in the write, and in the file.
struct Between {
  size_t piece;
  uint64_t offset;
};

// Fills the pieces between a write's changes with the file's bytes as they stand, read in one
// call into `read`.
void readBetween(const StagedFile& f, std::span<iovec> run, std::span<const Between> between,
                 std::string& read) {
  const uint64_t from = between.front().offset;
  read.resize(between.back().offset + run[between.back().piece].iov_len - from);
  if (f.file->readAt(from, read.data(), read.size()) != read.size())
    fail(rt::EG_CORRUPTION, "File shorter than the batch found it", f.file->path());
  for (const Between& b : between) run[b.piece].iov_base = read.data() + (b.offset - from);
}

// Writes a file's changes (in offset order) on its header, or its others, with consecutive ones
// in one write, and those a few apart where the batch holds the bytes between (kGatherGap);
// returns how many writes it made. Before each write the file must still hold what the batch
// found and has written to it (`held`, which grows with each write).
size_t apply(const StagedFile& f, bool header, uint64_t& held) {
  std::vector<iovec> run;
  std::vector<Between> between;
  std::string read;
  const auto& writes = f.writes;
  size_t made = 0;
  for (size_t i = 0, end; i < writes.size(); i = end) {
    end = i + 1;
    if (onHeader(writes[i].offset) != header) continue;
    const uint64_t start = writes[i].offset;
    uint64_t reached = start + writes[i].bytes.size();
    run.assign(1, pieceOf(writes[i].bytes));
    between.clear();
    for (; end < writes.size() && onHeader(writes[end].offset) == header; ++end) {
      const StagedWrite& next = writes[end];
      if (next.offset != reached) {
        if (next.offset < reached || next.offset - reached > kGatherGap ||
            next.offset + next.bytes.size() - start > kLargestGather ||
            !rewritable(f, reached, next.offset))
          break;
        between.push_back({run.size(), reached});
        run.push_back({nullptr, next.offset - reached});
      }
      run.push_back(pieceOf(next.bytes));
      reached = next.offset + next.bytes.size();
    }
    requireSize(*f.file, held);
    TAXSYNC_CHECK(start <= held || (start >= f.originalSize && start - held < kLargestPage),
                  "pager.h invariant 4: a write begins in what the file holds or its last page");
    if (!between.empty()) readBetween(f, run, between, read);
    f.file->writeAt(start, run);
    held = std::max(held, reached);
    ++made;
  }
  return made;
}

// Whether the file at the journal's name holds the journal whole: a check's read, past the
// storage (a test's failing storage fails the batch's calls, not the check).
[[maybe_unused]] bool journalReads(const fs::path& journal, const EncodedJournal& encoded) {
  std::ifstream in(journal, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string expected;
  for (const iovec& p : encoded.pieces())
    expected.append(static_cast<const char*>(p.iov_base), p.iov_len);
  return in.is_open() && bytes == expected;
}

// A file's changes (in offset order) cut at its old size, so that each lies wholly inside it
// or wholly past it.
std::vector<StagedWrite> cutAtOldSize(const StagedFile& f) {
  std::vector<StagedWrite> parts;
  parts.reserve(f.writes.size() + 1);
  for (const StagedWrite& w : f.writes) {
    const uint64_t cut = f.originalSize - std::min(f.originalSize, w.offset);
    if (cut > 0 && cut < w.bytes.size()) {
      parts.push_back({w.offset, w.bytes.substr(0, cut), w.before.substr(0, cut)});
      parts.push_back({w.offset + cut, w.bytes.substr(cut), {}});
    } else if (!w.bytes.empty()) {
      parts.push_back(w);
    }
  }
  return parts;
}

// Fingerprints to work out together (fingerprints()), each with its region and block.
struct PendingPrints {
  std::vector<std::string_view> bytes;
  std::vector<std::pair<size_t, size_t>> at;
};

// The fingerprints of the blocks that consecutive parts cover together, into `prints` (one
// for each block): a block that spans parts is taken in pieces at once, one within a part is
// left to `pending`.
void fingerprintRun(std::span<const StagedWrite> run, size_t region, std::vector<uint64_t>& prints,
                    PendingPrints& pending) {
  const uint64_t start = run.front().offset;
  const uint64_t length = run.back().offset + run.back().bytes.size() - start;
  size_t part = 0, block = 0;
  forEachBlock(start, length, [&](uint64_t at, uint64_t size) {
    while (run[part].offset + run[part].bytes.size() <= at) ++part;
    std::string_view piece = run[part].bytes.substr(at - run[part].offset, size);
    if (piece.size() == size) {
      pending.bytes.push_back(piece);
      pending.at.emplace_back(region, block++);
      return;
    }
    Fingerprinter print(size);
    for (uint64_t left = size, next = part + 1;; piece = run[next++].bytes.substr(0, left)) {
      print.add(piece);
      if ((left -= piece.size()) == 0) break;
    }
    prints[block++] = print.done();
  });
}

// The fingerprints of bytes, in order, worked out together.
std::vector<uint64_t> printsOf(const std::vector<std::string_view>& bytes) {
  std::vector<uint64_t> prints(bytes.size());
  fingerprints(bytes, prints);
  return prints;
}

// Whether a part carries its before-image (the stager had it).
bool carriesBefore(const StagedWrite& part) {
  return !part.before.empty() && part.before.size() == part.bytes.size();
}

// The first byte from `at` on where a and b (of one size) differ; their size when none does.
size_t firstDifference(std::string_view a, std::string_view b, size_t at) {
  for (uint64_t x, y; at + 8 <= a.size(); at += 8) {
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    if (x != y) break;
  }
  while (at < a.size() && a[at] == b[at]) ++at;
  return at;
}

// The last byte where a and b (of one size) differ, plus one; 0 when none does.
size_t lastDifference(std::string_view a, std::string_view b) {
  size_t end = a.size();
  for (uint64_t x, y; end >= 8; end -= 8) {
    std::memcpy(&x, a.data() + end - 8, 8);
    std::memcpy(&y, b.data() + end - 8, 8);
    if (x != y) break;
  }
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end;
}

// Of a file whose regions another writer writes whole (a table's records), each change that
// carries its before-image is cut to what it changes, from its first changed byte to its last,
// but reaching a change beside it, so that changes side by side go in one write; a change that
// changes nothing is left out. What is written between its changes are its bytes as they stand.
void cutToChanges(StagedFile& f) {
  struct Span {
    size_t first, end;
  };
  std::vector<Span> spans;
  spans.reserve(f.writes.size());
  for (const StagedWrite& w : f.writes) {
    if (!carriesBefore(w))
      spans.push_back({0, w.bytes.size()});
    else if (const size_t first = firstDifference(w.bytes, w.before, 0); first < w.bytes.size())
      spans.push_back({first, lastDifference(w.bytes, w.before)});
    else
      spans.push_back({0, 0});
  }
  for (size_t i = 0; i + 1 < f.writes.size(); ++i) {
    const StagedWrite& w = f.writes[i];
    if (spans[i].end > 0 && spans[i + 1].end > 0 &&
        w.offset + w.bytes.size() == f.writes[i + 1].offset) {
      spans[i].end = w.bytes.size();
      spans[i + 1].first = 0;
    }
  }
  std::vector<StagedWrite> cut;
  cut.reserve(f.writes.size());
  for (size_t i = 0; i < f.writes.size(); ++i) {
    const StagedWrite& w = f.writes[i];
    const auto [first, end] = spans[i];
    if (end == 0) continue;
    cut.push_back({w.offset + first, w.bytes.substr(first, end - first),
                   carriesBefore(w) ? w.before.substr(first, end - first) : w.before});
  }
  f.writes = std::move(cut);
}

// The stretches of the parts that change the file: of a part that carries its before-image only
// where its bytes differ from it (unchanged bytes between two differences fewer than kGap go
// with them).
std::vector<StagedWrite> changedStretches(const std::vector<StagedWrite>& parts) {
  constexpr size_t kGap = 32;
  std::vector<StagedWrite> stretches;
  stretches.reserve(parts.size());
  for (const StagedWrite& w : parts) {
    if (!carriesBefore(w)) {
      stretches.push_back(w);
      continue;
    }
    const size_t size = w.bytes.size();
    for (size_t at = firstDifference(w.bytes, w.before, 0); at < size;) {
      size_t end = at + 1;
      for (size_t next;
           (next = firstDifference(w.bytes, w.before, end)) < size && next - end < kGap;)
        end = next + 1;
      stretches.push_back(
          {w.offset + at, w.bytes.substr(at, end - at), w.before.substr(at, end - at)});
      at = firstDifference(w.bytes, w.before, end);
    }
  }
  return stretches;
}

// The writes of a file that recovery and settling tell apart whole (journal.h), added to `whole`
// as the journal's `file`: each change of a record that carries its before-image and changes
// it, and each write reaching past the old end, with its pieces' fingerprints. Taken before the
// records are cut to their changes.
void addWholeWrites(const StagedFile& f, uint16_t file, std::vector<JournalWrite>& whole) {
  const size_t first = whole.size();
  std::vector<std::string_view> pieces;  // each block's after-image, then its before-image
  for (const StagedWrite& w : f.writes) {
    const bool changed = f.onlyChanges && carriesBefore(w) && w.before != w.bytes;
    if (w.bytes.empty() || (!changed && w.offset + w.bytes.size() <= f.originalSize)) continue;
    JournalWrite& write = whole.emplace_back();
    write.file = file;
    write.offset = w.offset;
    write.length = w.bytes.size();
    forEachBlock(w.offset, w.bytes.size(), [&](uint64_t at, uint64_t length) {
      pieces.push_back(w.bytes.substr(at - w.offset, length));
      if (changed) pieces.push_back(w.before.substr(at - w.offset, length));
    });
    write.after.resize(blockCount(w.offset, w.bytes.size()));
    if (changed) write.before.resize(write.after.size());
  }
  const std::vector<uint64_t> prints = printsOf(pieces);
  size_t next = 0;
  for (JournalWrite& write : std::span(whole).subspan(first))
    for (size_t block = 0; block < write.after.size(); ++block) {
      write.after[block] = prints[next++];
      if (!write.before.empty()) write.before[block] = prints[next++];
    }
}

// The journal of the staged files: the regions, with their before-images (read where the
// stager has none) and the fingerprints of what will be written. Consecutive parts share a
// region, past the old size and where their before-images are read; a part that carries its
// before-image has a region of its own, whose image the journal is written from as it lies.
Journal describe(const fs::path& table, const std::vector<StagedFile>& files,
                 std::vector<JournalWrite> whole) {
  Journal j;
  j.table = nameOf(table);
  j.writes = std::move(whole);
  size_t writes = 0;
  for (const StagedFile& f : files) writes += f.writes.size() + 1;
  j.regions.reserve(writes);
  const fs::path folder = fs::absolute(table).lexically_normal().parent_path();
  PendingPrints pending;
  for (const StagedFile& f : files) {
    const fs::path path = fs::absolute(f.file->path()).lexically_normal();
    if (path.parent_path() != folder)
      fail(rt::EG_WRITE, "A batch writes only files in its table's folder", path);
    const uint16_t index = static_cast<uint16_t>(j.files.size());
    JournalFile& file = j.files.emplace_back(JournalFile{nameOf(path), f.originalSize, 0});
    file.sizeAfter = f.originalSize;
    const std::vector<StagedWrite> parts =
        f.onlyChanges ? changedStretches(cutAtOldSize(f)) : cutAtOldSize(f);
    auto joins = [&](const StagedWrite& last, const StagedWrite& next) {
      return next.offset == last.offset + last.bytes.size() &&
             (next.offset < f.originalSize) == (last.offset < f.originalSize) &&
             !carriesBefore(last) && !carriesBefore(next);
    };
    for (size_t first = 0, end; first < parts.size(); first = end) {
      for (end = first + 1; end < parts.size() && joins(parts[end - 1], parts[end]);) ++end;
      JournalRegion& region = j.regions.emplace_back();
      region.file = index;
      region.offset = parts[first].offset;
      region.length = parts[end - 1].offset + parts[end - 1].bytes.size() - region.offset;
      file.sizeAfter = std::max(file.sizeAfter, region.offset + region.length);
      if (carriesBefore(parts[first])) {
        region.before = parts[first].before;
      } else if (region.offset < f.originalSize) {
        std::string& read = j.owned.emplace_back(region.length, '\0');
        if (f.file->readAt(region.offset, read.data(), read.size()) != read.size())
          fail(rt::EG_CORRUPTION, "File shorter than the batch found it", path);
        region.before = read;
      }
      region.after.resize(blockCount(region.offset, region.length));
      fingerprintRun(std::span(parts).subspan(first, end - first), j.regions.size() - 1,
                     region.after, pending);
      TAXSYNC_CHECK(
          wellFormed(region, file),
          "journal.h: a region lies inside the old size with its before-image, or past it");
    }
  }
  const std::vector<uint64_t> prints = printsOf(pending.bytes);
  for (size_t i = 0; i < prints.size(); ++i)
    j.regions[pending.at[i].first].after[pending.at[i].second] = prints[i];
  return j;
}

// Puts the before-images back and cuts each file back to its size before the batch; never
// lengthens a file (one another program cut short gets back what lies inside it). Each step is
// synced before the next, so that a power cut inside the roll-back leaves only what a batch cut
// short leaves (pager.h, recovery): the headers' before-images first (no header then counts
// what a later step takes away, and none stands as the batch wrote it beside the rest put back
// in part), then the rest's, then the files cut back.
void restore(const Journal& j, const std::vector<FileIo*>& open) {
  std::vector<uint64_t> sizes;
  for (FileIo* file : open) sizes.push_back(file->size());
  for (const bool header : {true, false}) {
    std::vector<FileIo*> written;
    for (const JournalRegion& region : j.regions) {
      const uint64_t size = sizes[region.file];
      if (onHeader(region.offset) != header || region.before.empty() || region.offset >= size)
        continue;
      const uint64_t length = std::min<uint64_t>(region.before.size(), size - region.offset);
      TAXSYNC_CHECK(region.offset + length <= j.files[region.file].sizeBefore,
                    "pager.h invariant 5: an undo writes before-images inside the size before");
      open[region.file]->writeAt(region.offset, region.before.data(), length);
      if (std::find(written.begin(), written.end(), open[region.file]) == written.end())
        written.push_back(open[region.file]);
    }
    syncAll(written);
  }
  std::vector<FileIo*> cut;
  for (size_t i = 0; i < j.files.size(); ++i) {
    if (sizes[i] <= j.files[i].sizeBefore) continue;
    open[i]->truncate(j.files[i].sizeBefore);
    TAXSYNC_CHECK(open[i]->size() == j.files[i].sizeBefore,
                  "pager.h invariant 5: an undo cuts a file back to its size before, no further");
    cut.push_back(open[i]);
  }
  syncAll(cut);
}

// Whether something other than a file or a link (a folder, say) holds the name.
bool heldByANonFile(const fs::path& name) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(name, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status);
}

// Raises for the first of a journal's names that something other than a file or a link holds,
// so that the clerk learns what to remove; errno stays as it was.
void requireNoneInTheWay(std::initializer_list<fs::path> names) {
  const int cause = errno;
  for (const fs::path& name : names) {
    if (!heldByANonFile(name)) continue;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(name, error);
    const char* what = fs::is_directory(status)                                     ? "A folder"
                       : fs::is_fifo(status)                                        ? "A pipe"
                       : fs::is_block_file(status) || fs::is_character_file(status) ? "A device"
                                                                                    : "A socket";
    rt::Error in = rt::makeError(rt::EG_WRITE, "DBFNTX", "batch",
                                 std::string(what) + " stands in the place of a journal", name);
    in.subCode = kInAJournalsPlace;
    throw rt::RuntimeError(in);
  }
  errno = cause;
}

void removeJournal(const fs::path& journal) {
  if (storage().unlink(journal) != 0 && errno != ENOENT) refused("Journal not removed", journal);
  syncFolder(journal.parent_path());
}

// ---- recovery

// The most bytes a journal beginning with `head` can hold as one batch's of its files: the bound
// its header gives (journalBound), each size it records no larger than the file's size now (a
// file shorter than the batch found it shows another program's write: its journal is set aside
// unapplied all the same). 0 when the head names no files.
uint64_t boundOf(std::string_view head, const fs::path& folder) {
  std::optional<std::vector<JournalFile>> files = journalHeadFiles(head);
  if (!files) return 0;
  for (JournalFile& file : *files) {
    std::error_code error;
    const fs::path path = folder / file.name;
    const uint64_t now =
        fs::is_regular_file(fs::symlink_status(path, error)) ? fs::file_size(path, error) : 0;
    file.sizeBefore = error ? 0 : std::min(file.sizeBefore, now);
  }
  return journalBound(*files);
}

// The journal's bytes; nullopt when it is gone, "unreadable" set when it cannot be read or is
// larger than a batch of its files can write (never read whole then).
std::optional<std::string> readJournal(const fs::path& journal, bool& unreadable) {
  unreadable = false;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(journal, error))) return std::nullopt;
  try {
    FileIo file = FileIo::openOwn(journal);
    const uint64_t size = file.size();
    std::string bytes(std::min(size, kJournalHead), '\0');
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
    if (size > bytes.size()) {
      if (bytes.size() < kJournalHead || size > boundOf(bytes, journal.parent_path())) {
        unreadable = true;
        return std::string();
      }
      const size_t head = bytes.size();
      bytes.resize(size);
      bytes.resize(head + file.readAt(head, bytes.data() + head, size - head));
    }
    return bytes;
  } catch (const rt::RuntimeError& e) {
    if (e.error().osCode == ENOENT) return std::nullopt;
    unreadable = true;
    return std::string();
  } catch (const std::bad_alloc&) {
    unreadable = true;
    return std::string();
  }
}

// Sets the journal aside as the table's kept one, so that nothing applies it later and the
// table is settled before it is written again; removes it when one is pending already.
void setAside(const fs::path& table, const fs::path& journal) {
  const fs::path kept = keptJournalPath(table);
  requireNoneInTheWay({kept});
  std::error_code error;
  const bool pending = fs::exists(fs::symlink_status(kept, error));
  if ((pending ? storage().unlink(journal) : storage().rename(journal, kept)) != 0) {
    requireNoneInTheWay({journal, kept});
    const int code = errno;
    fail(rt::EG_CORRUPTION,
         "Unfinished batch of " + nameOf(table) + " left as it is: its journal " + nameOf(journal) +
             " could not be set aside (" + rt::systemErrorText(code) + ")",
         table, code);
  }
  syncFolder(journal.parent_path());
}

// Whether the journal names only the table's own files, each resolved in its folder: the table,
// its memo, and the indexes its opener names (`indexes`: file names, ".ntx" understood). An
// opener that names none takes every index the journal names as the table's.
bool ownFiles(const Journal& j, const fs::path& table, const std::vector<std::string>& indexes,
              std::vector<fs::path>& paths) {
  const std::string stem = rt::FileSpec(nameOf(table)).FileName();
  if (!rt::iequals(j.table, nameOf(table)) || !rt::iequals(j.files[0].name, j.table)) return false;
  auto named = [&](const std::string& name) {
    return indexes.empty() ||
           std::any_of(indexes.begin(), indexes.end(), [&](const std::string& index) {
             return rt::iequals(index, name) || rt::iequals(index + ".ntx", name);
           });
  };
  for (size_t i = 0; i < j.files.size(); ++i) {
    const fs::path name(j.files[i].name);
    const rt::FileSpec spec(j.files[i].name);  // ".dbt" is all extension, as ".dbf" is
    const std::string& ext = spec.Extension();
    bool own = i == 0 || (rt::iequals(ext, ".dbt") && rt::iequals(spec.FileName(), stem)) ||
               (rt::iequals(ext, ".ntx") && named(j.files[i].name));
    for (size_t k = 0; k < i; ++k) own = own && !rt::iequals(j.files[k].name, j.files[i].name);
    std::error_code error;
    const fs::path path = i == 0 ? table : table.parent_path() / name;
    if (!own || !fs::is_regular_file(fs::symlink_status(path, error))) return false;
    paths.push_back(path);
  }
  return true;
}

enum class Found { Whole, CutShort, Touched };

// Whether every byte of `bytes` is zero: a page a power cut lost past a file's old end, the file
// keeping its new size.
bool zeros(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == std::string_view::npos;
}

// What a file shows of the batch: its header, and its other regions, as written.
struct Shown {
  bool header = false;     // the header reads as the batch wrote it
  bool written = false;    // another region does
  bool unwritten = false;  // another region does not
};

// Whether the bytes a file holds of one block from `at` to its end `size`, inside the block, are
// a prefix of what the batch wrote there: its whole writes' pieces side by side up to `size`,
// each as written (a write of the batch's cut short between writes, or a refused one).
bool writtenPrefix(const Journal& j, uint16_t file, FileIo& io, uint64_t at, uint64_t size) {
  const uint64_t block = at / kJournalBlock * kJournalBlock;
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> pieces;  // start -> end, fingerprint
  for (const JournalWrite& w : j.writes) {
    if (w.file != file || w.offset >= block + kJournalBlock || w.offset + w.length <= block)
      continue;
    pieces[std::max(w.offset, block)] = {std::min(w.offset + w.length, block + kJournalBlock),
                                         w.after[block / kJournalBlock - w.offset / kJournalBlock]};
  }
  std::string bytes(size - block, '\0');
  if (pieces.empty() || io.readAt(block, bytes.data(), bytes.size()) != bytes.size()) return false;
  for (uint64_t pos = at; pos < size;) {
    auto piece = pieces.upper_bound(pos);
    if (piece == pieces.begin()) return false;
    const auto [start, endAndPrint] = *--piece;
    const auto [end, print] = endAndPrint;
    if (end <= pos || end > size ||
        fingerprint(std::string_view(bytes).substr(start - block, end - start)) != print)
      return false;
    pos = end;
  }
  return true;
}

// What the dead batch left, block by block. A block reading as its before-image, or past the
// file's old end as absent, zeros, or cut at the file's end after a prefix of the batch's writes,
// is the batch's unfinished write; one reading as neither image is another program's. A file's
// header is written once the rest of the file is on disk, and a roll-back puts the header back
// before the rest, so neither leaves part of the rest written beside the header as the batch wrote
// it: another program wrote there. A header written beside nothing else of the batch is the
// batch's, kept out of order by a disk (a journal of a program that wrote headers unsynced).
Found inspect(const Journal& j, const std::vector<FileIo*>& open) {
  std::vector<uint64_t> sizes;
  bool whole = true;
  for (size_t i = 0; i < j.files.size(); ++i) {
    const uint64_t size = open[i]->size();
    if (size < j.files[i].sizeBefore || size > j.files[i].sizeAfter) return Found::Touched;
    whole = whole && size == j.files[i].sizeAfter;
    sizes.push_back(size);
  }
  std::vector<Shown> shown(j.files.size());
  std::string now;
  for (const JournalRegion& region : j.regions) {
    const JournalFile& file = j.files[region.file];
    const uint64_t size = sizes[region.file];
    // What the file holds of the region, no more (a journal's lengths are not the file's).
    now.assign(size > region.offset ? std::min(region.length, size - region.offset) : 0, '\0');
    now.resize(open[region.file]->readAt(region.offset, now.data(), now.size()));
    size_t block = 0;
    bool touched = false, allAfter = true, allBefore = true;
    forEachBlock(region.offset, region.length, [&](uint64_t at, uint64_t length) {
      const uint64_t from = at - region.offset;
      const std::string_view current = std::string_view(now).substr(std::min(from, now.size()));
      const bool after = current.size() >= length &&
                         fingerprint(current.substr(0, length)) == region.after[block++];
      const bool before = at < file.sizeBefore
                              ? current.substr(0, length) == region.before.substr(from, length)
                              : size <= at || zeros(current.substr(0, length)) ||
                                    (size < at + length &&
                                     writtenPrefix(j, region.file, *open[region.file], at, size));
      allAfter = allAfter && after;
      allBefore = allBefore && before;
      touched = touched || (!after && !before);
    });
    if (touched) return Found::Touched;
    whole = whole && allAfter;
    Shown& in = shown[region.file];
    if (region.offset < kHeaderBytes)
      in.header = in.header || !allBefore;
    else if (!allAfter)
      in.unwritten = true;
    else
      in.written = in.written || !allBefore;
  }
  for (const Shown& in : shown)
    if (in.header && in.written && in.unwritten) return Found::Touched;
  return whole ? Found::Whole : Found::CutShort;
}

}  // namespace

Pager::Pager(fs::path table) : table_(std::move(table)), journal_(journalPath(table_)) {}

void Pager::begin() {
  if (state_ == State::Failed) fail(rt::EG_WRITE, failure_, journal_);
  TAXSYNC_CHECK(state_ == State::Idle || state_ == State::JournalLeft,
                "pager.h invariant 1: a batch begins from Idle");
  state_ = State::Open;
}

void Pager::abort() {
  if (state_ == State::Open) state_ = State::Idle;
}

void Pager::commit(FileIo& table, std::vector<StagedFile> files) {
  TAXSYNC_CHECK(state_ == State::Open, "pager.h invariant 1: a commit ends an open batch");
  notice_.reset();
  // What follows ends the batch, written or not.
  const rt::OnFailure ended([this] {
    if (state_ != State::Failed) state_ = State::Idle;
  });
  auto byOffset = [](const StagedWrite& a, const StagedWrite& b) { return a.offset < b.offset; };
  std::vector<JournalWrite> whole;  // of every file, in the order of the files kept
  size_t staged = 0;
  for (const StagedFile& f : files) staged += f.writes.size();
  whole.reserve(staged);
  for (size_t i = 0; i < files.size(); ++i) {
    StagedFile& f = files[i];
    if (!std::is_sorted(f.writes.begin(), f.writes.end(), byOffset))
      std::sort(f.writes.begin(), f.writes.end(), byOffset);
    const size_t ofFile = whole.size();
    addWholeWrites(f, static_cast<uint16_t>(i), whole);
    if (f.onlyChanges) cutToChanges(f);
    if (f.writes.empty()) {
      whole.resize(ofFile);
      files.erase(files.begin() + static_cast<std::ptrdiff_t>(i--));
    }
  }
  if (files.empty()) {
    state_ = State::Idle;
    return;
  }
  RangeLock commitLock(table, kCommitLock, 1);
  if (!commitLock.held())
    fail(rt::EG_LOCK, "Batch not written, the table is being written by another user", table_);
  std::error_code error;
  if (fs::exists(fs::symlink_status(journal_, error))) {
    requireNoneInTheWay({journal_});
    fail(rt::EG_WRITE,
         "Batch not written: an unfinished batch of another writer is to be rolled back first",
         journal_);
  }
  const Journal j = describe(table_, files, std::move(whole));
  const EncodedJournal encoded(j);
  if (encoded.size() > journalBound(j.files))
    fail(rt::EG_WRITE, "Batch not written: too large for one journal; write it in smaller batches",
         table_);
  FileIo log = writeJournal(encoded);
  std::vector<FileIo*> open;
  for (const StagedFile& f : files) open.push_back(f.file);
  try {
    const std::function<void()> journalSyncs[] = {[&] { log.sync(); },
                                                  [&] { syncFolder(journal_.parent_path()); }};
    runTogether(journalSyncs);
    state_ = State::Journaled;
    writeFiles(files, encoded);
  } catch (const rt::RuntimeError& e) {
    try {
      restore(j, open);  // under the locks still held
    } catch (const rt::RuntimeError& again) {
      state_ = State::Failed;
      failure_ = "A batch that failed (" + e.error().description +
                 ") could not be undone: " + again.error().description + "; the journal " +
                 nameOf(journal_) + " is rolled back at the next open";
      // What the system refused stays told: the first failure's, else the undo's.
      rt::Error failed =
          rt::makeError(rt::EG_WRITE, "DBFNTX", "batch", failure_, again.error().fileName);
      failed.osCode = e.error().osCode != 0 ? e.error().osCode : again.error().osCode;
      throw rt::RuntimeError(failed);
    }
    try {
      removeJournal(journal_);
    } catch (const rt::RuntimeError&) {
      // Undone: the journal left names the files as they are, and goes at the next batch or open.
    }
    throw;
  }
  removeCommitted();
}

FileIo Pager::writeJournal(const EncodedJournal& encoded) {
  fs::path fresh = journal_;
  fresh += ".new";
  if (storage().unlink(fresh) != 0 && errno != ENOENT) {  // a stale one, or a link by its name
    requireNoneInTheWay({fresh});
    refused("Journal not written", fresh);
  }
  FileIo log;
  {
    const rt::OnFailure remove([&] { storage().unlink(fresh); });
    log = FileIo::createNew(fresh);
    log.writeAt(0, encoded.pieces());
  }
  // Renamed when whole, so that no reader finds part of it; its bytes and its name are synced
  // together, and both are on disk before any file changes.
  if (storage().rename(fresh, journal_) != 0) {
    const int code = errno;
    storage().unlink(fresh);
    requireNoneInTheWay({journal_});
    refused("Journal not written", journal_, code);
  }
  return log;
}

void Pager::writeFiles(const std::vector<StagedFile>& files, const EncodedJournal& encoded) {
  TAXSYNC_CHECK(state_ == State::Journaled && journalReads(journal_, encoded),
                "pager.h invariant 2: the journal stands whole and synced before a file changes");
  std::vector<uint64_t> held;
  for (const StagedFile& f : files) held.push_back(f.originalSize);
  std::vector<size_t> unsynced(files.size());  // each file's writes not yet synced
  // Each file's header after the rest of it is on disk, so that no power cut keeps a header
  // naming records or pages the disk lost.
  for (const bool header : {false, true}) {
    std::vector<size_t> written;
    for (size_t i = 0; i < files.size(); ++i) {
      TAXSYNC_CHECK(!header || unsynced[i] == 0,
                    "pager.h invariant 3: a file's header is written once the rest is on disk");
      if (const size_t writes = apply(files[i], header, held[i]); writes > 0) {
        unsynced[i] += writes;
        written.push_back(i);
      }
    }
    std::vector<FileIo*> syncing;
    for (size_t i : written) syncing.push_back(files[i].file);
    syncAll(syncing);
    for (size_t i : written) unsynced[i] = 0;
  }
  for (size_t i = 0; i < files.size(); ++i) requireSize(*files[i].file, held[i]);
  state_ = State::Written;
}

void Pager::removeCommitted() {
  TAXSYNC_CHECK(state_ == State::Written,
                "pager.h invariant 2: the journal is removed once every file is synced");
  // Written: whatever fails from here on is told, not failed. A journal left, or a removal the
  // folder's sync failed to make durable (one a power cut brings back), is that of a batch
  // written whole, which the next batch or open removes.
  auto told = [this](rt::Error notice, const char* what) {
    notice.severity = rt::Severity::Warning;
    notice.description = std::string(what) + notice.description;
    rt::AppendErrorLog("WARNING", rt::errorText(notice));
    notice_ = std::move(notice);
  };
  state_ = State::Idle;
  if (storage().unlink(journal_) != 0) {
    state_ = State::JournalLeft;
    return told(refusal("Journal not removed", journal_), "Batch written, its journal left: ");
  }
  try {
    syncFolder(journal_.parent_path());
  } catch (const rt::RuntimeError& e) {
    told(e.error(), "Batch written, but the removal of its journal not synced: ");
  }
}

bool Pager::recover(const fs::path& table, const HeldFile& held,
                    const std::vector<std::string>& indexes) {
  const fs::path journal = journalPath(table);
  // No batch journal stands under a name a non-file holds (none can be renamed over it); the
  // thing is left where it is for the clerk, and a batch fails naming it.
  if (heldByANonFile(journal)) return false;
  for (int attempt = 0;; ++attempt) {
    bool unreadable = false;
    const std::optional<std::string> found = readJournal(journal, unreadable);
    if (!found) return false;
    // Every file goes through a descriptor the caller holds, or one opened here.
    std::vector<std::unique_ptr<FileIo>> owned;
    auto descriptor = [&](const fs::path& path) {
      if (FileIo* file = held ? held(path) : nullptr) return file;
      try {
        return owned.emplace_back(std::make_unique<FileIo>(FileIo::openShared(path, true, false)))
            .get();
      } catch (const rt::RuntimeError& e) {
        rt::Error error = e.error();
        error.description = "Unfinished batch cannot be rolled back: " + error.description;
        throw rt::RuntimeError(error);
      }
    };
    std::vector<RangeLock> locks;
    auto lock = [&](FileIo& file, uint64_t offset, uint64_t length) {
      if (!locks.emplace_back(file, offset, length).held())
        fail(rt::EG_LOCK, "Unfinished batch not rolled back, locked by another user", file.path());
    };
    FileIo& tableFile = *descriptor(table);
    lock(tableFile, kLockBase, kWriterLocksLength);
    bool stillUnreadable = false;
    const std::optional<std::string> now = readJournal(journal, stillUnreadable);
    if (!now) return true;  // settled by another user meanwhile
    if (*now != *found || stillUnreadable != unreadable) {
      if (attempt < kJournalRereads) continue;
      fail(rt::EG_LOCK, "Unfinished batch not rolled back, its journal keeps changing", journal);
    }
    const std::optional<Journal> j = unreadable ? std::nullopt : decodeJournal(*now);
    std::vector<fs::path> paths;
    if (!j || !ownFiles(*j, table, indexes, paths)) {
      setAside(table, journal);
      return true;
    }
    std::vector<FileIo*> open{&tableFile};
    for (size_t i = 1; i < paths.size(); ++i) {
      open.push_back(descriptor(paths[i]));
      const bool memo = rt::iequals(rt::FileSpec(nameOf(paths[i])).Extension(), ".dbt");
      lock(*open.back(), memo ? kMemoLock : kLockBase, 1);
    }
    const Found state = inspect(*j, open);
    if (state == Found::Touched) {
      setAside(table, journal);
      return true;
    }
    TAXSYNC_CHECK(
        locks.size() == open.size() &&
            std::all_of(locks.begin(), locks.end(),
                        [](const RangeLock& held) { return held.held(); }) &&
            readJournal(journal, stillUnreadable) == now,
        "pager.h invariant 6: a journal is applied under its files' writer locks, as read");
    if (state == Found::CutShort) {
      try {
        restore(*j, open);
      } catch (const rt::RuntimeError& e) {
        fail(rt::EG_CORRUPTION, "Unfinished batch cannot be rolled back: " + e.error().description,
             e.error().fileName, e.error().osCode);
      }
    }
    removeJournal(journal);
    return true;
  }
}

bool Pager::unsettled(const fs::path& table) {
  std::error_code error;
  return fs::exists(fs::symlink_status(keptJournalPath(table), error));
}

std::vector<fs::path> Pager::keptIndexes(const fs::path& table) {
  bool unreadable = false;
  const std::optional<std::string> kept = readJournal(keptJournalPath(table), unreadable);
  std::vector<fs::path> indexes;
  const std::vector<std::string> names =
      kept ? journalFileNames(*kept) : std::vector<std::string>();
  if (names.empty() || !rt::iequals(names[0], nameOf(table))) return indexes;  // not its own
  for (const std::string& name : names)
    if (rt::iequals(fs::path(name).extension().string(), ".ntx"))
      indexes.push_back(table.parent_path() / name);
  return indexes;
}

Pager::KeptTable Pager::keptTableWrites(const fs::path& table) {
  bool unreadable = false;
  const std::optional<std::string> kept = readJournal(keptJournalPath(table), unreadable);
  const std::optional<Journal> journal = kept ? decodeJournal(*kept) : std::nullopt;
  KeptTable writes;
  if (!journal || !rt::iequals(journal->table, nameOf(table)) ||
      !rt::iequals(journal->files[0].name, journal->table))
    return writes;  // not its own
  for (const JournalRegion& region : journal->regions) {
    if (region.file != 0) continue;
    auto print = region.after.begin();
    forEachBlock(region.offset, region.length, [&](uint64_t offset, uint64_t length) {
      writes.pieces.push_back({offset, length, *print++});
    });
    if (!region.before.empty()) writes.images.emplace_back(region.offset, region.before);
  }
  for (const JournalWrite& write : journal->writes)
    if (write.file == 0 && !write.before.empty()) writes.records.push_back(write);
  return writes;
}

void Pager::markSettled(const fs::path& table) {
  const fs::path kept = keptJournalPath(table);
  requireNoneInTheWay({kept});
  if (storage().rename(kept, settledJournalPath(table)) != 0 && errno != ENOENT) {
    requireNoneInTheWay({kept, settledJournalPath(table)});
    refused("Kept journal not renamed", kept);
  }
  syncFolder(kept.parent_path());
}

}  // namespace db
