#include "platform/db/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

#include "platform/db/dbf_table.h"
#include "platform/db/le_bytes.h"
#include "platform/rt/error.h"

// Layout: "TSJ1", file count (u32), per file: name length (u16), name (relative to the
// journal's folder where it lies below it), original size (u64); image count (u32), per image:
// file (u16), offset (u64), length (u32), bytes; then an FNV-1a checksum (u32) of all before.

namespace db {
namespace {

namespace fs = std::filesystem;
constexpr char kMagic[4] = {'T', 'S', 'J', '1'};
constexpr uint64_t kHeaderBytes = 32;

struct Image {
  uint16_t file = 0;
  uint64_t offset = 0;
  std::string_view bytes;  // in the journal read, the stager's memory or Contents::read
};

struct Contents {
  std::vector<fs::path> files;
  std::vector<uint64_t> sizes;
  std::vector<Image> images;
  std::deque<std::string> read;  // before-images read from the files
};

uint32_t checksum(std::string_view data, uint32_t h = 2166136261u) {
  for (unsigned char c : data) h = (h ^ c) * 16777619u;
  return h;
}

template <int N, class T>
void append(std::string& out, T value) {
  char b[8];
  if constexpr (N == 2) put16(b, static_cast<uint32_t>(value));
  if constexpr (N == 4) put32(b, static_cast<uint32_t>(value));
  if constexpr (N == 8) put64(b, static_cast<uint64_t>(value));
  out.append(b, N);
}

// The journal as pieces to write in order: its small fields gathered in `head`, each image's
// bytes where they lie.
struct Encoded {
  std::string head;
  std::vector<iovec> pieces;
};

Encoded encode(const Contents& c, const fs::path& folder) {
  Encoded e;
  e.head.assign(kMagic, 4);
  append<4>(e.head, c.files.size());
  for (size_t i = 0; i < c.files.size(); ++i) {
    fs::path relative = c.files[i].lexically_relative(folder);
    std::string name =
        relative.empty() || *relative.begin() == ".." ? c.files[i].string() : relative.string();
    append<2>(e.head, name.size());
    e.head += name;
    append<8>(e.head, c.sizes[i]);
  }
  append<4>(e.head, c.images.size());
  std::vector<size_t> cuts;  // where each image's bytes follow the head's fields
  cuts.reserve(c.images.size());
  for (const Image& image : c.images) {
    append<2>(e.head, image.file);
    append<8>(e.head, image.offset);
    append<4>(e.head, image.bytes.size());
    cuts.push_back(e.head.size());
  }
  uint32_t sum = 2166136261u;
  size_t from = 0;
  auto piece = [&](const char* data, size_t size) {
    sum = checksum(std::string_view(data, size), sum);
    e.pieces.push_back({const_cast<char*>(data), size});
  };
  for (size_t i = 0; i < cuts.size(); ++i) {
    piece(e.head.data() + from, cuts[i] - from);
    piece(c.images[i].bytes.data(), c.images[i].bytes.size());
    from = cuts[i];
  }
  size_t rest = e.head.size() - from;
  sum = checksum(std::string_view(e.head.data() + from, rest), sum);
  append<4>(e.head, sum);  // may move the head: its pieces are made once it is whole
  size_t at = 0;
  for (size_t i = 0; i < cuts.size(); ++i) {
    e.pieces[2 * i].iov_base = e.head.data() + at;
    at = cuts[i];
  }
  e.pieces.push_back({e.head.data() + at, rest + 4});
  return e;
}

// nullopt for a journal that is torn or not ours.
std::optional<Contents> decode(std::string_view in, const fs::path& folder) {
  if (in.size() < 12 || in.substr(0, 4) != std::string_view(kMagic, 4) ||
      get32(in.data() + in.size() - 4) != checksum(in.substr(0, in.size() - 4)))
    return std::nullopt;
  in.remove_suffix(4);
  size_t at = 4;
  auto take = [&](size_t n) -> const char* {
    if (in.size() - at < n) throw std::out_of_range("journal");
    at += n;
    return in.data() + at - n;
  };
  try {
    Contents c;
    for (uint32_t n = get32(take(4)); n > 0; --n) {
      uint16_t length = get16(take(2));
      fs::path name(std::string(take(length), length));
      c.files.push_back(name.is_absolute() ? name : folder / name);
      c.sizes.push_back(get64(take(8)));
    }
    for (uint32_t n = get32(take(4)); n > 0; --n) {
      Image image;
      image.file = get16(take(2));
      image.offset = get64(take(8));
      uint32_t length = get32(take(4));
      image.bytes = std::string_view(take(length), length);
      if (image.file >= c.files.size()) return std::nullopt;
      c.images.push_back(std::move(image));
    }
    return c;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

// Opens the files that are not open yet; the descriptors opened here.
std::vector<FileIo> openMissing(const Contents& c, std::vector<FileIo*>& open) {
  std::vector<FileIo> owned;
  owned.reserve(c.files.size());
  for (size_t i = 0; i < c.files.size(); ++i)
    if (!open[i]) open[i] = &owned.emplace_back(FileIo::open(c.files[i], false));
  return owned;
}

// Writes the before-images back and cuts each file to its old size.
void restore(const Contents& c, const std::vector<FileIo*>& open) {
  for (const Image& image : c.images)
    open[image.file]->writeAt(image.offset, image.bytes.data(), image.bytes.size());
  for (size_t i = 0; i < c.files.size(); ++i) {
    open[i]->truncate(c.sizes[i]);
    open[i]->sync();
  }
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// Takes, within the wait bound, what other users hold while they read or write a file: the
// table's share byte (shared) and file lock, an index's or memo file's lock. Raises EG_LOCK.
void lockForRollBack(FileIo& file, bool table) {
  bool granted = table ? file.lockWithin(kShareModeLock, 1, false) &&
                             file.lockWithin(kLockBase + 1, kFileLockLength)
                       : file.lockWithin(kLockBase, 1);
  if (!granted)
    rt::raise(rt::EG_LOCK, "DBFNTX", "open",
              "Unfinished batch not rolled back, locked by another user", file.path());
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Runs the tasks at once, one thread each; the first failure is raised after all have ended.
void together(const std::vector<std::function<void()>>& tasks) {
  std::vector<std::exception_ptr> failures(tasks.size());
  auto run = [&](size_t i) {
    try {
      tasks[i]();
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < tasks.size(); ++i) threads.emplace_back(run, i);
  if (!tasks.empty()) run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// Writes the changes in offset order, consecutive ones in one write; the file's header (its
// first bytes) last, so that readers find the pages it names.
void apply(const StagedFile& f) {
  std::vector<const StagedWrite*> order;
  order.reserve(f.writes.size());
  for (const StagedWrite& w : f.writes) order.push_back(&w);
  std::sort(order.begin(), order.end(),
            [](const StagedWrite* a, const StagedWrite* b) { return a->offset < b->offset; });
  std::stable_partition(order.begin(), order.end(),
                        [](const StagedWrite* w) { return w->offset >= kHeaderBytes; });
  std::vector<iovec> run;
  for (size_t i = 0, end; i < order.size(); i = end) {
    run.clear();
    run.push_back({const_cast<char*>(order[i]->bytes.data()), order[i]->bytes.size()});
    for (end = i + 1; end < order.size() &&
                      order[end - 1]->offset + order[end - 1]->bytes.size() == order[end]->offset;
         ++end)
      run.push_back({const_cast<char*>(order[end]->bytes.data()), order[end]->bytes.size()});
    f.file->writeAt(order[i]->offset, run);
  }
}

}  // namespace

fs::path journalPath(const fs::path& table) {
  fs::path journal = table;
  return journal.replace_extension(".jnl");
}

void commitBatch(const fs::path& journal, const std::vector<StagedFile>& files) {
  Contents c;
  std::vector<FileIo*> open;
  for (const StagedFile& f : files) {
    uint16_t index = static_cast<uint16_t>(c.files.size());
    c.files.push_back(fs::absolute(f.file->path()));
    c.sizes.push_back(f.originalSize);
    open.push_back(f.file);
    for (const StagedWrite& w : f.writes) {
      if (w.offset >= f.originalSize) continue;
      size_t inside =
          static_cast<size_t>(std::min<uint64_t>(w.bytes.size(), f.originalSize - w.offset));
      Image image{index, w.offset, w.before.substr(0, inside)};
      if (image.bytes.size() < inside) {
        std::string& read = c.read.emplace_back(inside, '\0');
        read.resize(f.file->readAt(w.offset, read.data(), inside));
        image.bytes = read;
      }
      c.images.push_back(image);
    }
  }
  // Written under a passing name and renamed when whole, so that no reader finds half of it;
  // the journal and its name are on disk before any file changes (a journal torn by a crash
  // before then fails its checksum and is dropped with the files untouched).
  fs::path folder = fs::absolute(journal).parent_path();
  fs::path fresh = journal;
  fresh += ".new";
  FileIo log = FileIo::create(fresh);
  log.lock(0, 0);
  Encoded encoded = encode(c, folder);
  log.writeAt(0, encoded.pieces);
  std::error_code renamed;
  fs::rename(fresh, journal, renamed);
  if (renamed)
    rt::raise(rt::EG_WRITE, "DBFNTX", "commit", "Journal not written: " + renamed.message(),
              journal.string());
  together({[&] { log.sync(); }, [&] { syncFolder(folder); }});
  try {
    for (const StagedFile& f : files) apply(f);
    std::vector<std::function<void()>> syncs;
    for (const StagedFile& f : files) syncs.push_back([&f] { f.file->sync(); });
    together(syncs);
  } catch (const rt::RuntimeError&) {
    try {
      restore(c, open);
      fs::remove(journal);
    } catch (const rt::RuntimeError&) {
      // the journal stays for the next open to roll back
    }
    throw;
  }
  std::error_code ignored;
  fs::remove(journal, ignored);
}

bool rollBackJournal(const fs::path& table, FileIo* held) {
  const fs::path journal = journalPath(table);
  std::error_code missing;
  if (!fs::exists(journal, missing)) return false;
  FileIo log;
  try {
    log = FileIo::open(journal, false);
  } catch (const rt::RuntimeError&) {
    return false;  // gone meanwhile
  }
  if (!log.lock(0, 0)) return false;  // its writer is alive
  struct stat opened {
  }, named{};
  if (::fstat(log.descriptor(), &opened) != 0 || ::stat(journal.c_str(), &named) != 0 ||
      opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
    return false;  // finished and removed while we looked
  std::string bytes(log.size(), '\0');
  bytes.resize(log.readAt(0, bytes.data(), bytes.size()));
  fs::path folder = fs::absolute(journal).parent_path();
  std::optional<Contents> c = decode(bytes, folder);
  if (c) {
    std::vector<FileIo*> open(c->files.size(), nullptr);
    for (size_t i = 0; held && i < c->files.size(); ++i)
      if (sameFile(c->files[i], table)) open[i] = held;
    try {
      std::vector<FileIo> owned = openMissing(*c, open);
      for (FileIo& file : owned) lockForRollBack(file, sameFile(file.path(), table));
      restore(*c, open);
    } catch (const rt::RuntimeError& e) {
      if (e.error().genCode == rt::EG_LOCK) throw;
      rt::raise(rt::EG_CORRUPTION, "DBFNTX", "open",
                "Unfinished batch cannot be rolled back: " + e.error().description,
                e.error().fileName);
    }
  }
  fs::remove(journal, missing);  // a torn journal: the files were not touched yet
  syncFolder(folder);
  return c.has_value();
}

}  // namespace db
