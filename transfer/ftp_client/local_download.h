#pragma once
// The local file of a download in the FTP client's local folder: a name from the server's
// listing becomes a file there only as a plain file name; the bytes go to name + ".part",
// which replaces the file only once the download is whole (net::PartFile).

#include <filesystem>
#include <memory>
#include <string>

#include "platform/net/part_file.h"

namespace transfer {

// The file `hostName` (as the host names it) in the host folder; none, with the reason, for
// a name that is not a plain file name or a file that cannot be made.
rt::Result<std::unique_ptr<net::PartFile>> CreateLocalDownload(const std::filesystem::path& folder,
                                                               const std::string& hostName);

}  // namespace transfer
