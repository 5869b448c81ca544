#pragma once
// Checks of invariants, compiled in the checking build only (TAXSYNC_CHECKS defined: the CMake
// option of that name, which the sanitizer build of scripts/ci-builds.sh sets). There a check
// that fails writes what broke and where to standard error and aborts; elsewhere its condition is
// compiled but never evaluated.
//
//   TAXSYNC_CHECK(state_ == State::Open, "pager.h invariant 1: a commit ends an open batch");

namespace rt {

#ifdef TAXSYNC_CHECKS
inline constexpr bool kChecks = true;
#else
inline constexpr bool kChecks = false;
#endif

[[noreturn]] void checkFailed(const char* invariant, const char* condition, const char* file,
                              int line);

}  // namespace rt

#ifdef TAXSYNC_CHECKS
#define TAXSYNC_CHECK(condition, invariant) \
  ((condition) ? void() : ::rt::checkFailed(invariant, #condition, __FILE__, __LINE__))
#else
#define TAXSYNC_CHECK(condition, invariant) ((void)sizeof(!(condition)))
#endif
