#pragma once
// A refusal of the system to store, for a reason the user can mend, in the program's words.

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// What the refusal means and what to do, said of the folder the user knows it by ("the data
// folder": "the data folder's drive is full", "free space on the data folder's drive"): a full
// drive (ENOSPC, EDQUOT), a file-size limit (EFBIG), a write not allowed (EROFS, EACCES,
// EPERM) or a drive's read or write error (EIO). None for any other code.
struct StoreRefusal {
  std::string what;
  std::string toDo;
};
std::optional<StoreRefusal> storeRefusal(int osCode, std::string_view folder);

}  // namespace rt
