#pragma once
// Shortens the waits of an index's open for another program rebuilding it in place: the pause
// between two looks at a file found short and how long it is looked at (zero and zero: one look,
// then in use or damaged as that look says). For fuzzing and for tests whose holder never writes.

#include <chrono>

namespace db {

void setRebuildWait(std::chrono::milliseconds between, std::chrono::milliseconds bound);

}  // namespace db
