// Mappings guarded against files shortened under them. A SIGBUS handler, installed once,
// looks the faulting address up in a fixed table of the mappings in use; for one of ours it
// maps a page of zeros over the faulting page and flags the mapping, so the interrupted copy
// ends and FileMap::read reports the failure. Other bus errors go on to the handler that was
// there before (or kill the process as they would have).
//
// A file is mapped through a description of its own, closed once the mapping is made: the
// mapping holds that one, which holds no lock, and not the open's, whose record, file, header
// and index locks so go with the process's descriptors. A mapping can outlive them by some
// milliseconds while another task (ps, top) reads the ended process's state.

#include "platform/db/write_path/file_map.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace db {
namespace {

constexpr int kSlots = 4096;

struct Slot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> faulted{false};
  std::atomic<bool> taken{false};
};

Slot slots[kSlots];
struct sigaction previous {};
uintptr_t pageSize = 4096;

void passOn(int signal, siginfo_t* info, void* context) {
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  ::signal(signal, SIG_DFL);  // the faulting access runs again and ends the process
}

void onBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    if (address < slot.begin.load(std::memory_order_relaxed) ||
        address >= slot.end.load(std::memory_order_relaxed))
      continue;
    void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
    if (::mmap(page, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0) == MAP_FAILED)
      break;
    slot.faulted.store(true, std::memory_order_relaxed);
    return;
  }
  passOn(signal, info, context);
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous);
  });
}

int takeSlot() {
  for (int i = 0; i < kSlots; ++i)
    if (!slots[i].taken.exchange(true)) return i;
  return -1;
}

// Maps the file open at fd through a description of its own; MAP_FAILED when refused. A copy
// is private and writable: a page written is the process's own until the file loses the page.
void* mapOwn(int fd, uint64_t size, bool copy) {
  const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (own < 0) return MAP_FAILED;
  void* base = ::mmap(nullptr, size, copy ? PROT_READ | PROT_WRITE : PROT_READ,
                      copy ? MAP_PRIVATE : MAP_SHARED, own, 0);
  ::close(own);
  return base;
}

}  // namespace

FileMap::~FileMap() {
  unmap();
}

bool FileMap::map(int fd, uint64_t size) {
  return mapAs(fd, size, false);
}

bool FileMap::mapCopy(int fd, uint64_t size) {
  return mapAs(fd, size, true);
}

bool FileMap::mapAs(int fd, uint64_t size, bool copy) {
  if (base_ && fd == fd_ && copy == copy_ && size > 0 && !faulted()) return resize(size);
  unmap();
  if (size == 0) return false;
  installHandler();
  int slot = takeSlot();
  if (slot < 0) return false;  // reads go to the file
  void* base = mapOwn(fd, size, copy);
  if (base == MAP_FAILED) {
    slots[slot].taken.store(false);
    return false;
  }
  fd_ = fd;
  copy_ = copy;
  slot_ = slot;
  place(base, size);
  return true;
}

// The mapping of the same file grown or shrunk in place: the pages already mapped stay so
// (a new mapping would fault each of them in again).
bool FileMap::resize(uint64_t size) {
  Slot& s = slots[slot_];
  s.end.store(0);
  s.begin.store(0);
  void* base = ::mremap(const_cast<char*>(base_), size_, size, MREMAP_MAYMOVE);
  if (base == MAP_FAILED) {
    ::munmap(const_cast<char*>(base_), size_);
    s.taken.store(false);
    base_ = nullptr;
    size_ = 0;
    slot_ = fd_ = -1;
    return false;
  }
  place(base, size);
  return true;
}

void FileMap::place(void* base, uint64_t size) {
  base_ = static_cast<const char*>(base);
  size_ = size;
  Slot& s = slots[slot_];
  s.faulted.store(false);
  s.begin.store(reinterpret_cast<uintptr_t>(base_));
  s.end.store(reinterpret_cast<uintptr_t>(base_) + size);
}

void FileMap::unmap() {
  if (!base_) return;
  Slot& s = slots[slot_];
  s.end.store(0);  // an empty range first: the handler never matches a half-cleared slot
  s.begin.store(0);
  ::munmap(const_cast<char*>(base_), size_);
  s.taken.store(false);
  base_ = nullptr;
  size_ = 0;
  slot_ = fd_ = -1;
}

bool FileMap::faulted() const {
  return base_ && slots[slot_].faulted.load(std::memory_order_relaxed);
}

bool FileMap::read(uint64_t offset, void* data, size_t size) const {
  if (!base_ || offset > size_ || size > size_ - offset) return false;
  const Slot& s = slots[slot_];
  if (s.faulted.load(std::memory_order_relaxed)) return false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(data, base_ + offset, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return !s.faulted.load(std::memory_order_relaxed);
}

bool FileMap::write(uint64_t offset, const void* data, size_t size) {
  if (!copy_ || !base_ || offset > size_ || size > size_ - offset) return false;
  const Slot& s = slots[slot_];
  if (s.faulted.load(std::memory_order_relaxed)) return false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(const_cast<char*>(base_) + offset, data, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return !s.faulted.load(std::memory_order_relaxed);
}

}  // namespace db
