#pragma once
// Shortens the waits of an index's open for another program rebuilding it in place: the pause
// between two looks at a file found short and how long it is looked at (zero and zero: one look,
// then in use or damaged as that look says); othersMay false: no other program can hold the
// file, and the system's lock table is not read for one. For fuzzing.

#include <chrono>

namespace db {

void setRebuildWait(std::chrono::milliseconds between, std::chrono::milliseconds bound,
                    bool othersMay = true);

}  // namespace db
