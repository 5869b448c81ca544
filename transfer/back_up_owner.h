#pragma once
// What the back-up dialog is given by the window that opens it: the two settings it builds
// paths from, exactly as held, and the upload of the town archive.

#include <functional>
#include <string>

namespace transfer {

struct UploadResult {
  bool uploaded = false;
  std::string reason;  // why not, for the user
};

struct BackUpOwner {
  std::string TaxDbfPath;
  std::string TownName;
  // Uploads TaxDbfPath + "DnLoad\" + TownName + ".zip"; returns when the attempt has ended.
  std::function<UploadResult()> SendFtp;
};

}  // namespace transfer
