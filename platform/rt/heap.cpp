#include "platform/rt/heap.h"

#include <malloc.h>

namespace rt {

void keepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes: larger blocks are mapped
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace rt
