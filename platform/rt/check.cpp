/*
 * Reports a broken invariant on standard error as "file:line: broken: invariant (condition)" and
 * aborts the process.
 */
#include "platform/rt/check.h"

#include <cstdio>
#include <cstdlib>

namespace rt {

void checkFailed(const char* invariant, const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken: %s (%s)\n", file, line, invariant, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace rt
