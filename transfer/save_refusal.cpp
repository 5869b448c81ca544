#include "transfer/save_refusal.h"

#include <cerrno>

#include "platform/rt/code_page.h"

namespace transfer {

std::string settingsNotSavedWhy(int osCode) {
  switch (osCode) {
    case EISDIR:
      return std::string(kFolderHasThatName) + "; " + kRenameOrRemoveTheFolder +
             ", then save again";
    case EACCES:
    case EPERM:
    case EROFS:
      return "the system does not let the program write there; make the folder writable, then "
             "save again";
    case ENOSPC:
    case EDQUOT:
      return "the drive is full; free space on it, then save again";
    case EIO:
      return "the drive reports a read or write error; check the drive, then save again";
    default:
      return "the system refused the write (" + rt::systemErrorText(osCode) + ")";
  }
}

}  // namespace transfer
