#pragma once
// What the back-up dialog needs of the window that opens it (the main window): the data
// folder and the town name it builds paths from, read as the window holds them at that
// moment, and the upload of the town archive.

#include <string>

#include "transfer/owner_settings.h"

namespace transfer {

struct UploadResult {
  bool uploaded = false;
  std::string reason;  // why not, for the user
};

class BackUpOwner : public SettingsOwner {
 public:
  // Uploads TaxDbfPath() + "DnLoad\" + TownName() + ".zip"; returns when the attempt has ended.
  virtual UploadResult SendFtp() = 0;
};

}  // namespace transfer
