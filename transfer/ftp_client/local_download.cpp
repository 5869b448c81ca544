#include "transfer/ftp_client/local_download.h"

#include "platform/rt/files.h"
#include "platform/rt/paths.h"

namespace transfer {

net::PartFileCreate CreateLocalDownload(const std::string& folder, const std::string& name) {
  if (!rt::isPlainFileName(name)) return {nullptr, "Not a plain file name: " + name};
  return net::PartFile::Create(rt::hostPath(folder + "\\" + name));
}

}  // namespace transfer
