/*
 * Turns the errno of a failed store into a reason and a remedy for the user, worded around the
 * folder name the caller passes.
 */
#include "platform/rt/store_refusal.h"

#include <cerrno>

namespace rt {

std::optional<StoreRefusal> storeRefusal(int osCode, std::string_view folder) {
  // With folder "the data folder", ENOSPC gives "the data folder's drive is full".
  const std::string drive = std::string(folder) + "'s drive";
  switch (osCode) {
    case EROFS:
    case EACCES:
    case EPERM:
      return StoreRefusal{"the system does not let the program write it",
                          "make " + std::string(folder) + " writable"};
    case ENOSPC:
    case EDQUOT:
      return StoreRefusal{drive + " is full", "free space on " + drive};
    case EFBIG:  // past the file-size limit of the process or of the file system
      return StoreRefusal{"a file reached the size this system allows",
                          "have the file-size limit raised"};
    case EIO:
      return StoreRefusal{drive + " reports a read or write error", "check the drive"};
    default:
      // Any other code yields nothing.
      return std::nullopt;
  }
}

}  // namespace rt
