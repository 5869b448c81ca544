#pragma once

namespace rt {

// Keeps the memory the program frees for its next use instead of handing it back to the system
// at once: a write batch frees and takes again megabytes at a time, and each page handed back and
// taken again costs a fault. Each program calls it at its start.
void keepFreedMemory();

}  // namespace rt
