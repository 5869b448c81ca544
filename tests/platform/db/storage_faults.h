#pragma once
// Storages for tests: one that fails a chosen call, one that loses at a chosen call what was
// never synced, as a power cut would.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/db/write_path/storage.h"

namespace dbtest {

// Installs a storage for the scope.
class UseStorage {
 public:
  explicit UseStorage(db::Storage& storage) : old_(db::SetStorage(&storage)) {}
  ~UseStorage() { db::SetStorage(old_); }
  UseStorage(const UseStorage&) = delete;
  UseStorage& operator=(const UseStorage&) = delete;

 private:
  db::Storage* old_;
};

// A number a forked child hands back whole (its exit status keeps 8 bits): shared memory, made
// before the fork.
class SharedCount {
 public:
  SharedCount()
      : value_(static_cast<int*>(::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE,
                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    *value_ = 0;
  }
  ~SharedCount() { ::munmap(value_, sizeof(int)); }
  SharedCount(const SharedCount&) = delete;
  SharedCount& operator=(const SharedCount&) = delete;
  int& operator*() const { return *value_; }

 private:
  int* value_;
};

enum class Call { Open, Read, Write, Sync, Truncate, Rename, Unlink, SyncFolder };

// Fails the n-th call of one kind (counted from 1) on files whose name ends with `suffix`, and
// every later one when `onwards`: -1 with errno, or a short read of half the bytes asked for.
class FaultyStorage : public db::Storage {
 public:
  FaultyStorage(Call call, int nth, std::string suffix = {}, bool onwards = false, int error = EIO)
      : call_(call), nth_(nth), suffix_(std::move(suffix)), onwards_(onwards), error_(error) {}
  int failures() const { return failures_; }

  int open(const std::filesystem::path& path, int flags, mode_t mode) override {
    return hit(Call::Open, path.string()) ? fault() : Storage::open(path, flags, mode);
  }
  ssize_t pread(int fd, void* data, size_t size, off_t offset) override {
    if (hit(Call::Read, pathOf(fd))) return Storage::pread(fd, data, size / 2, offset);
    return Storage::pread(fd, data, size, offset);
  }
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    return hit(Call::Write, pathOf(fd)) ? fault() : Storage::pwrite(fd, data, size, offset);
  }
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    return hit(Call::Write, pathOf(fd)) ? fault() : Storage::pwritev(fd, pieces, count, offset);
  }
  int fdatasync(int fd) override {
    return hit(Call::Sync, pathOf(fd)) ? fault() : Storage::fdatasync(fd);
  }
  int ftruncate(int fd, off_t size) override {
    return hit(Call::Truncate, pathOf(fd)) ? fault() : Storage::ftruncate(fd, size);
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return hit(Call::Rename, to.string()) ? fault() : Storage::rename(from, to);
  }
  int unlink(const std::filesystem::path& path) override {
    return hit(Call::Unlink, path.string()) ? fault() : Storage::unlink(path);
  }
  int syncFolder(const std::filesystem::path& folder) override {
    return hit(Call::SyncFolder, folder.string()) ? fault() : Storage::syncFolder(folder);
  }

 private:
  bool hit(Call call, const std::string& path) {
    if (call != call_ || !path.ends_with(suffix_)) return false;
    if (++seen_ != nth_ && !(onwards_ && seen_ > nth_)) return false;
    ++failures_;
    return true;
  }

 public:
  static std::filesystem::path pathOf(int fd) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  }

 private:
  int fault() {
    errno = error_;
    return -1;
  }
  Call call_;
  int nth_;
  std::string suffix_;
  bool onwards_;
  int error_;
  int seen_ = 0;
  int failures_ = 0;
};

// Which of a file's unsynced writes a power cut keeps: none, all, or some, drawn page by page
// (and whether the file keeps its new size) from a seed.
inline constexpr unsigned kKeepNone = 0;
inline constexpr unsigned kKeepAll = ~0u;

// Ends the process (exit code 0) at the n-th changing call (write, sync, truncate, rename,
// unlink, folder sync) without doing it: killed there, or with the power cut, when the folder
// is first put back to what is durable: the folder's names as of its last sync, and each file's
// bytes as of its last sync with those of its later writes that `keep` keeps, 4 KiB page by
// page in any order (a page past the kept size is lost; one lost below it reads as zeros past
// the old size). calls() counts the changing calls; with `commit` given (a journal's name,
// "Taxes.jnl"), only those of that journal's first commit, or of its roll-back where it stands
// already: from its first call on a file whose name begins with it, or the first call while it
// stands, to the folder sync after the journal's removal.
class PowerCut : public db::Storage {
 public:
  PowerCut(std::filesystem::path folder, int at, bool loseUnsynced = true, std::string commit = {},
           unsigned keep = 1)
      : folder_(std::move(folder)),
        at_(at),
        loseUnsynced_(loseUnsynced),
        commit_(std::move(commit)),
        keep_(keep) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.is_regular_file()) {
        names_[entry.path().filename().string()] = inode(entry.path());
        bytes_[inode(entry.path())] = contents(entry.path());
      }
  }
  virtual ~PowerCut() = default;
  int calls() const { return calls_; }
  // The power goes now.
  [[noreturn]] void cut() {
    if (!loseUnsynced_) _exit(0);
    mutex_.lock();  // held to the end: no sync of another thread changes what is durable
    std::map<ino_t, std::filesystem::path> now;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.is_regular_file()) now[inode(entry.path())] = entry.path();
    std::map<std::string, std::string> kept;
    for (const auto& [name, node] : names_) {
      const std::string& durable = bytes_[node];
      kept[name] = now.count(node) ? keptOf(durable, contents(now[node]), name) : durable;
    }
    for (const auto& [node, path] : now) std::filesystem::remove(path);
    for (const auto& [name, bytes] : kept) {
      int fd = ::open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      (void)!::write(fd, bytes.data(), bytes.size());
      ::close(fd);
    }
    _exit(0);
  }

  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    changing(fd);
    return done(Storage::pwrite(fd, data, size, offset));
  }
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    changing(fd);
    return done(Storage::pwritev(fd, pieces, count, offset));
  }
  int ftruncate(int fd, off_t size) override {
    changing(fd);
    return done(Storage::ftruncate(fd, size));
  }
  int fdatasync(int fd) override {
    changing(fd);
    struct stat st {};
    ::fstat(fd, &st);
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    bytes.resize(
        static_cast<size_t>(std::max<ssize_t>(0, ::pread(fd, bytes.data(), bytes.size(), 0))));
    std::lock_guard<std::mutex> hold(mutex_);
    bytes_[st.st_ino] = bytes;
    return done(Storage::fdatasync(fd));
  }
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    changing(to.filename().string());
    return done(Storage::rename(from, to));
  }
  int unlink(const std::filesystem::path& path) override {
    changing(path.filename().string());
    removed_ = removed_ || (!commit_.empty() && path.filename() == commit_);
    return done(Storage::unlink(path));
  }
  int syncFolder(const std::filesystem::path& folder) override {
    changing({});
    ended_ = removed_.load();
    std::lock_guard<std::mutex> hold(mutex_);
    names_.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.is_regular_file()) names_[entry.path().filename().string()] = inode(entry.path());
    return done(Storage::syncFolder(folder));
  }

 protected:
  // At the n-th changing call, before it is done; after each changing call.
  virtual void reached() { cut(); }
  virtual void passed() {}

 private:
  template <class Result>
  Result done(Result result) {
    passed();
    return result;
  }

  void changing(int fd) {
    changing(commit_.empty() ? std::string() : FaultyStorage::pathOf(fd).filename().string());
  }
  void changing(const std::string& name) {
    if (!commit_.empty()) {
      std::error_code error;
      started_ = started_ || name.starts_with(commit_) ||
                 std::filesystem::exists(folder_ / commit_, error);
      if (!started_ || ended_) return;
    }
    if (++calls_ == at_) reached();
  }
  // What the disk holds of a file after the cut: its durable bytes, with the unsynced pages of
  // `now` that keep_ keeps.
  std::string keptOf(const std::string& durable, const std::string& now,
                     const std::string& name) const {
    if (keep_ == kKeepNone) return durable;
    if (keep_ == kKeepAll) return now;
    // The seed spread over all its bits (splitmix64), so that near seeds draw unlike coins.
    uint64_t state =
        std::hash<std::string>()(name) ^ (uint64_t{keep_} << 32) ^ static_cast<uint32_t>(at_);
    state += 0x9E3779B97F4A7C15ull;
    state = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9ull;
    state = (state ^ (state >> 27)) * 0x94D049BB133111EBull;
    state = (state ^ (state >> 31)) | 1;
    auto coin = [&state] {  // xorshift64
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return (state & 1) != 0;
    };
    constexpr size_t kPage = 4096;
    std::string kept(coin() ? now.size() : durable.size(), '\0');
    for (size_t page = 0; page < kept.size(); page += kPage) {
      const std::string& from = coin() ? now : durable;
      if (page < from.size())
        from.copy(kept.data() + page, std::min({kPage, kept.size() - page, from.size() - page}),
                  page);
    }
    return kept;
  }
  static ino_t inode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
  }
  static std::string contents(const std::filesystem::path& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    int fd = ::open(path.c_str(), O_RDONLY);
    bytes.resize(
        static_cast<size_t>(std::max<ssize_t>(0, ::pread(fd, bytes.data(), bytes.size(), 0))));
    ::close(fd);
    return bytes;
  }
  std::filesystem::path folder_;
  int at_;
  bool loseUnsynced_;
  std::string commit_;
  unsigned keep_;
  std::atomic<bool> started_{false}, removed_{false}, ended_{false};
  std::atomic<int> calls_{0};  // the syncs of a commit run at once
  std::map<std::string, ino_t> names_;
  std::map<ino_t, std::string> bytes_;
  std::mutex mutex_;
};

// Another program's act once the n-th changing call of a journal's first commit is done (cutting
// a file short, say), between that step and the next; the process lives. calls() counts the
// commit's changing calls.
class AtCommitCall : public PowerCut {
 public:
  AtCommitCall(std::filesystem::path folder, int at, std::string commit, std::function<void()> act)
      : PowerCut(std::move(folder), at, false, std::move(commit)), act_(std::move(act)) {}

 protected:
  void reached() override { due_ = true; }
  void passed() override {
    if (!due_) return;
    due_ = false;
    act_();
  }

 private:
  std::function<void()> act_;
  static inline thread_local bool due_ = false;  // the thread doing the n-th call
};

}  // namespace dbtest
