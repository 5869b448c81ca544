#pragma once
// Runs `seam` between the read of a table's or an index's header and the read of the file's
// size, on every such read while it is set: another program writing at that moment. An empty
// seam removes it.

#include <functional>

namespace db {

void setHeaderReadSeam(std::function<void()> seam);

}  // namespace db
