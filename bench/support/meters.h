#pragma once
// What the benchmarks count besides time: heap allocations, threads started, and the file
// system calls of the database layer (syncs, bytes written, batches committed), with an
// optional delay added to each sync as a slow disk would.

#include <chrono>
#include <cstdint>

#include "platform/db/write_path/storage.h"

namespace bench {

// Allocations through operator new, and threads started, since the program began (all threads).
uint64_t HeapAllocations();
uint64_t ThreadsStarted();

struct StorageCounts {
  uint64_t syncs = 0;        // fdatasync and folder syncs
  uint64_t bytes = 0;        // written to files
  uint64_t batches = 0;      // journals put in place: one a committed batch
  uint64_t syncThreads = 0;  // distinct threads that synced
};

// Counts what goes through it to the POSIX storage; installed for its lifetime.
class MeteredStorage : public db::Storage {
 public:
  explicit MeteredStorage(std::chrono::milliseconds syncDelay = {});
  ~MeteredStorage() override;
  MeteredStorage(const MeteredStorage&) = delete;
  MeteredStorage& operator=(const MeteredStorage&) = delete;

  StorageCounts counts() const;
  void reset();

  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override;
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override;
  int fdatasync(int fd) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int syncFolder(const std::filesystem::path& folder) override;

 private:
  void synced();
  struct State;
  State* state_;
  std::chrono::milliseconds syncDelay_;
  db::Storage* previous_;
};

// The process's file system calls so far: reads and writes (/proc/self/io), fstat and the
// range locks and marks (fcntl, flock). Syncs are the storage's (StorageCounts).
struct SystemCalls {
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t stats = 0;
  uint64_t locks = 0;
  static SystemCalls now();
  uint64_t total() const { return reads + writes + stats + locks; }
  SystemCalls operator-(const SystemCalls& start) const {
    return {reads - start.reads, writes - start.writes, stats - start.stats, locks - start.locks};
  }
};

// CPU time of the whole process (every thread), user and system.
struct CpuTime {
  double userMs = 0;
  double systemMs = 0;
  static CpuTime now();
  CpuTime operator-(const CpuTime& start) const {
    return {userMs - start.userMs, systemMs - start.systemMs};
  }
};

}  // namespace bench
