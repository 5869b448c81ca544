#pragma once
// The stored password of a settings file as the windows that read one take it: a protected
// value that cannot be opened reads as "", and a "Password" box tells the user to type it
// again.

#include <string>
#include <string_view>

namespace transfer {

std::string ReadStoredPassword(std::string_view stored, const std::string& file);

}  // namespace transfer
