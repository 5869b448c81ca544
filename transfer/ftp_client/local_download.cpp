/*
 * Refuses a host name that is not a plain file name, with an EG_CREATE error naming it in ANSI;
 * otherwise creates the net::PartFile at folder / hostName.
 */
#include "transfer/ftp_client/local_download.h"

#include "platform/rt/code_page.h"
#include "platform/rt/files.h"

namespace transfer {

rt::Result<std::unique_ptr<net::PartFile>> CreateLocalDownload(const std::filesystem::path& folder,
                                                               const std::string& hostName) {
  if (!rt::isPlainFileName(hostName))
    return rt::makeError(rt::EG_CREATE, "BASE", "Create",
                         "Not a plain file name: " + rt::utf8ToAnsi(hostName));
  return net::PartFile::Create(folder / hostName);
}

}  // namespace transfer
