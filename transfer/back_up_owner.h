#pragma once
// What the back-up dialog needs of its owner, the main window.

#include <string>

namespace transfer {

struct UploadResult {
  bool uploaded = false;
  std::string reason;  // why not, for the user
};

class BackUpOwner {
 public:
  virtual ~BackUpOwner() = default;
  // The settings exactly as the owner holds them.
  virtual std::string TaxDbfPath() const = 0;
  virtual std::string TownName() const = 0;
  // Uploads TaxDbfPath + "DnLoad\" + TownName + ".zip"; returns when the attempt has ended.
  virtual UploadResult SendFtp() = 0;
};

}  // namespace transfer
