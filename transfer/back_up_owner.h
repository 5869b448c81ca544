#pragma once
// What the back-up dialog needs of the window that opens it (the main window): the data
// folder and the town name it builds paths from, read as the window holds them at that
// moment, and the upload of the town archive.

#include <string>

#include "platform/rt/result.h"
#include "transfer/owner_settings.h"

namespace transfer {

class BackUpOwner : public SettingsOwner {
 public:
  // Uploads TaxDbfPath() + "DnLoad\" + TownName() + ".zip"; returns when the attempt has ended:
  // done, with what the user should know all the same ("" mostly), or why not for the user
  // (the error's description).
  virtual rt::Result<std::string> SendFtp() = 0;
};

}  // namespace transfer
