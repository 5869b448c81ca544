/*
 * Counts what a benchmark's code does by standing in for process-wide calls and forwarding each to
 * the real one: operator new and delete go to malloc, aligned_alloc and free, while
 * pthread_create, fstat, fcntl and flock are found with dlsym(RTLD_NEXT). Reads and writes come
 * from /proc/self/io. The counts are cumulative for the whole process and never reset, so a caller
 * snapshots them before the work and subtracts after. MeteredStorage installs itself with
 * db::SetStorage while it lives and restores the previous storage when destroyed; reset() and
 * counts() bracket each measured pass.
 */
#include "bench/support/meters.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <fstream>
#include <string>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <thread>

namespace {

// Relaxed order is enough: any thread may add to these, and readers need only the totals, not any
// ordering with other data.
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> threads{0};

// Every request is counted, even one that then fails. Size 0 becomes 1 so that a distinct pointer
// comes back. aligned_alloc wants a size that is a multiple of the alignment, so size 10 with
// alignment 64 becomes (10 + 63) / 64 * 64 = 64. Alignments up to max_align_t are left to malloc.
void* allocate(std::size_t size, std::size_t alignment = 0) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  return p;
}

}  // namespace

// The throwing forms turn a null result into std::bad_alloc; the nothrow forms below return the
// null.
void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = allocate(size, static_cast<std::size_t>(alignment))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
// Every form goes to free, which releases blocks from both malloc and aligned_alloc.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

// Every thread the program starts goes through here on its way to the C library.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // Resolved once, on the first call; RTLD_NEXT skips this definition and finds the C library's.
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  threads.fetch_add(1, std::memory_order_relaxed);
  return real(thread, attr, start, arg);
}

// The calls that look at a file's state or lock a range of it go through here too (the storage
// seam does not see them; /proc/self/io counts only reads and writes).
namespace {

std::atomic<uint64_t> statCalls{0};
std::atomic<uint64_t> lockCalls{0};

template <class Call>
Call next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fstat(int fd, struct stat* st) noexcept {
  static const auto real = next<int (*)(int, struct stat*)>("fstat");
  statCalls.fetch_add(1, std::memory_order_relaxed);
  return real(fd, st);
}
extern "C" int fstat64(int fd, struct stat64* st) noexcept {
  static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
  statCalls.fetch_add(1, std::memory_order_relaxed);
  return real(fd, st);
}
// The third argument is read as a pointer whatever the command, and every fcntl command adds to
// lockCalls, not only the locking ones.
extern "C" int fcntl(int fd, int command, ...) {
  static const auto real = next<int (*)(int, int, ...)>("fcntl");
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  lockCalls.fetch_add(1, std::memory_order_relaxed);
  return real(fd, command, argument);
}
// On a 64-bit system fcntl64 is fcntl: counted and forwarded there.
extern "C" int fcntl64(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  return fcntl(fd, command, argument);
}
extern "C" int flock(int fd, int operation) noexcept {
  static const auto real = next<int (*)(int, int)>("flock");
  lockCalls.fetch_add(1, std::memory_order_relaxed);
  return real(fd, operation);
}

namespace bench {

// /proc/self/io holds "name: value" pairs read as two tokens each; only syscr and syscw are kept.
// They cover the whole process and every thread.
SystemCalls SystemCalls::now() {
  SystemCalls calls;
  std::ifstream io("/proc/self/io");
  for (std::string name; io >> name;) {
    uint64_t value = 0;
    io >> value;
    if (name == "syscr:") calls.reads = value;
    if (name == "syscw:") calls.writes = value;
  }
  calls.stats = statCalls.load();
  calls.locks = lockCalls.load();
  return calls;
}

uint64_t HeapAllocations() {
  return allocations.load();
}

uint64_t ThreadsStarted() {
  return threads.load();
}

struct MeteredStorage::State {
  std::mutex mutex;
  StorageCounts counts;
  std::set<pid_t> syncThreads;
};

MeteredStorage::MeteredStorage(std::chrono::milliseconds syncDelay)
    : state_(new State), syncDelay_(syncDelay), previous_(db::SetStorage(this)) {}

MeteredStorage::~MeteredStorage() {
  db::SetStorage(previous_);
  delete state_;
}

// syncThreads becomes the number of distinct thread ids that synced since the last reset().
StorageCounts MeteredStorage::counts() const {
  std::lock_guard lock(state_->mutex);
  StorageCounts counts = state_->counts;
  counts.syncThreads = state_->syncThreads.size();
  return counts;
}

void MeteredStorage::reset() {
  std::lock_guard lock(state_->mutex);
  state_->counts = {};
  state_->syncThreads.clear();
}

// Only a positive result adds bytes; a failed write (-1) or an empty one adds nothing.
ssize_t MeteredStorage::pwrite(int fd, const void* data, size_t size, off_t offset) {
  const ssize_t n = Storage::pwrite(fd, data, size, offset);
  std::lock_guard lock(state_->mutex);
  if (n > 0) state_->counts.bytes += static_cast<uint64_t>(n);
  return n;
}

ssize_t MeteredStorage::pwritev(int fd, const iovec* pieces, int count, off_t offset) {
  const ssize_t n = Storage::pwritev(fd, pieces, count, offset);
  std::lock_guard lock(state_->mutex);
  if (n > 0) state_->counts.bytes += static_cast<uint64_t>(n);
  return n;
}

// The delay comes before the lock, so slow syncs from several threads overlap instead of queueing
// on the mutex.
void MeteredStorage::synced() {
  if (syncDelay_.count() > 0) std::this_thread::sleep_for(syncDelay_);
  std::lock_guard lock(state_->mutex);
  ++state_->counts.syncs;
  state_->syncThreads.insert(gettid());
}

int MeteredStorage::fdatasync(int fd) {
  const int result = Storage::fdatasync(fd);
  synced();
  return result;
}

int MeteredStorage::syncFolder(const std::filesystem::path& folder) {
  const int result = Storage::syncFolder(folder);
  synced();
  return result;
}

// Each successful rename onto a name ending in .jnl counts as one committed batch.
int MeteredStorage::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int result = Storage::rename(from, to);
  if (result == 0 && to.extension() == ".jnl") {
    std::lock_guard lock(state_->mutex);
    ++state_->counts.batches;
  }
  return result;
}

CpuTime CpuTime::now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // For example, 2 s and 500000 µs give 2000 + 500 = 2500 ms.
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {ms(usage.ru_utime), ms(usage.ru_stime)};
}

}  // namespace bench
