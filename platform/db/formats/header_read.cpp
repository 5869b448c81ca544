/*
 * Reads a file's header and then its size through caller-supplied callbacks, and when that first
 * look finds them disagreeing, looks once more under the shared writers' lock byte before the
 * error stands. A static test seam can run code between the two reads.
 */
#include "platform/db/formats/header_read.h"

#include <utility>

#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"
#include "platform/rt/scope_guards.h"

namespace db {
namespace {

std::function<void()>& betweenReads() {
  static std::function<void()> seam;
  return seam;
}

}  // namespace

// A seam for tests, declared in tests/support/db/header_read_seam.h: another writer between a
// header's read and the size's.
void setHeaderReadSeam(std::function<void()> seam) {
  betweenReads() = std::move(seam);
}

void readHeaderAndSize(FileIo& file, bool writersLocked, const char* what,
                       const std::function<void()>& read,
                       const std::function<void(uint64_t size)>& check) {
  const auto look = [&] {
    read();
    if (betweenReads()) betweenReads()();
    check(file.size());
  };
  try {
    look();
    return;
  } catch (const rt::RuntimeError& e) {
    // Only a disagreement between header and size is retried; any other error passes straight out.
    if (e.error().genCode != rt::EG_CORRUPTION) throw;
  }
  if (writersLocked) return look();
  if (!file.lockWithin(kLockBase, 1, false)) raiseLocked("open", what, file.path());
  const rt::AtScopeEnd unlock([&] { file.unlock(kLockBase, 1); });
  look();
}

}  // namespace db
