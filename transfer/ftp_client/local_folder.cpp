#include "transfer/ftp_client/local_folder.h"

#include "platform/rt/paths.h"

namespace transfer {

std::string currentFolder() {
  const std::string drive = rt::CurDrive();
  return (drive.empty() ? "\\" : drive + ":\\") + rt::CurDir();
}

}  // namespace transfer
