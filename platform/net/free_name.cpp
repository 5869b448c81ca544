/*
 * Tries the plain name, then numbered ones, asking the caller's `taken` of each.
 */
#include "platform/net/free_name.h"

namespace net {

std::optional<std::string> FreeName(const std::string& name, const std::string& suffix,
                                    const std::function<bool(const std::string&)>& taken,
                                    int tries) {
  std::string candidate = name + suffix;
  for (int n = 1; n <= tries; ++n) {
    if (!taken(candidate)) return candidate;
    // The plain name is try 1: with tries 3, .1 and .2 are asked, never .3.
    candidate = name + "." + std::to_string(n) + suffix;
  }
  return std::nullopt;
}

}  // namespace net
