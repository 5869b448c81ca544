#pragma once
// What the back-up dialog needs of the window that opens it (the main window): the two
// settings it builds paths from, read as the window holds them at that moment, and the
// upload of the town archive.

#include <string>

namespace transfer {

struct UploadResult {
  bool uploaded = false;
  std::string reason;  // why not, for the user
};

class BackUpOwner {
 public:
  virtual ~BackUpOwner() = default;
  virtual std::string TaxDbfPath() const = 0;
  virtual std::string TownName() const = 0;
  // Uploads TaxDbfPath() + "DnLoad\" + TownName() + ".zip"; returns when the attempt has ended.
  virtual UploadResult SendFtp() = 0;
};

}  // namespace transfer
