/*
 * Builds a hosted control from a stored object: the compound file is located, its class and values
 * are read, the matching Dispatch is built and loaded, and the result is wrapped for automation.
 * Failures are raised, so a call that returns has a control.
 */
#include "platform/ole/ole_control.h"

#include "platform/ole/zip_control.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"

namespace ole {
namespace {

// A name with a separator or drive colon is used as given. Otherwise the current folder is tried,
// then rt::WorkDir(). When neither has the file, the current-folder path goes on so that the read
// reports it.
std::filesystem::path findStorageFile(const std::string& name) {
  std::filesystem::path here = rt::hostPath(name);
  std::error_code ec;
  bool hasFolder = name.find_first_of("\\/:") != std::string::npos;
  if (hasFolder || std::filesystem::exists(here, ec)) return here;
  std::filesystem::path shipped = rt::hostPath(rt::WorkDir() + name);
  return std::filesystem::exists(shipped, ec) ? shipped : here;
}

std::shared_ptr<Dispatch> createControl(const StoredControl& stored) {
  if (stored.className == ZipControl::kClassName) {
    auto control = std::make_shared<ZipControl>();
    control->Load(stored.values);
    return control;
  }
  rt::raise(rt::EG_CREATE, "OLE", "CreateFromAppDocStorage",
            "class not registered: " + stored.className);
}

}  // namespace

bool OleControl::CreateFromAppDocStorage(const OleAppDocStorage& storage) {
  control_ = createControl(readStoredControl(findStorageFile(storage.fileName), storage));
  InitAutoObject();
  return true;
}

OleControl& OleControl::InitAutoObject() {
  if (control_) autoObject_ = std::make_shared<OLEAutoObject>(control_);
  return *this;
}

}  // namespace ole
