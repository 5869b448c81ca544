// Mappings guarded against files shortened under them. A SIGBUS handler, installed once,
// looks the faulting address up in a fixed table of the mappings in use; for one of ours it
// maps a page of zeros over the faulting page and flags the mapping, so the interrupted copy
// ends and FileMap::read reports the failure. Other bus errors go on to the handler that was
// there before (or kill the process as they would have).

#include "platform/db/write_path/file_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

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
    if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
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

}  // namespace

FileMap::~FileMap() {
  unmap();
}

bool FileMap::map(int fd, uint64_t size) {
  unmap();
  if (size == 0) return false;
  installHandler();
  int slot = takeSlot();
  if (slot < 0) return false;  // reads go to the file
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    slots[slot].taken.store(false);
    return false;
  }
  base_ = static_cast<const char*>(base);
  size_ = size;
  slot_ = slot;
  Slot& s = slots[slot];
  s.faulted.store(false);
  s.begin.store(reinterpret_cast<uintptr_t>(base_));
  s.end.store(reinterpret_cast<uintptr_t>(base_) + size);
  return true;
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
  slot_ = -1;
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

}  // namespace db
