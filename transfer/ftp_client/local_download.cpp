#include "transfer/ftp_client/local_download.h"

#include "platform/rt/files.h"
#include "platform/rt/paths.h"

namespace transfer {

std::unique_ptr<net::PartFile> CreateLocalDownload(const std::string& folder,
                                                   const std::string& name, std::string& error) {
  if (!rt::isPlainFileName(name)) {
    error = "Not a plain file name: " + name;
    return nullptr;
  }
  return net::PartFile::Create(rt::hostPath(folder + "\\" + name), error);
}

}  // namespace transfer
