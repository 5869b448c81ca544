#pragma once
// Keeps a test's process alive where an abort outside any trap would end the program: while
// a hook is set, the default error handler calls it with the exit code instead of
// std::exit, and then unwinds as inside a trap. An empty hook restores std::exit.

#include <functional>

namespace rt {

void setExitHook(std::function<void(int code)> hook);

}  // namespace rt
