#pragma once
// Runs a few tasks at the same time (the syncs of a batch's files) on threads kept for the
// program's life, so that no thread is started per batch.

#include <functional>
#include <span>

namespace db {

// Runs the tasks at once: the caller runs one, workers of the pool the others (the pool grows
// to the most tasks ever run together, less one). Returns when all have ended; the first
// failure is raised then.
void runTogether(std::span<const std::function<void()>> tasks);

}  // namespace db
