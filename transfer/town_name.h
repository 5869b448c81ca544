#pragma once
// The town name becomes part of the archive's file name and of its remote name.

#include <string>
#include <string_view>

namespace transfer {

// What the user is told when the town name is not a plain file name (rt::isPlainFileName).
std::string townNameRefusal(std::string_view town);

}  // namespace transfer
