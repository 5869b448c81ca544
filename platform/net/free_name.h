#pragma once
// Working names that take no existing file's place: a download's local file, an upload's
// name on the server before it is renamed over its target.

#include <functional>
#include <optional>
#include <string>

namespace net {

// The first of name + suffix, name + ".1" + suffix, name + ".2" + suffix ... that `taken`
// does not claim; none when the first `tries` all are.
std::optional<std::string> FreeName(const std::string& name, const std::string& suffix,
                                    const std::function<bool(const std::string&)>& taken,
                                    int tries = 1000);

}  // namespace net
