#pragma once
// The town name becomes part of a file name and of the remote archive name.

#include <string_view>

namespace transfer {

// False for a name that is blank or holds "\", "/", ":", ".." or control characters: it would
// name another folder or no file at all.
bool isUsableTownName(std::string_view town);

}  // namespace transfer
