#pragma once
// The errors of the zip actions: subsystem "ZIP", the ZipStatus as sub code, the general code
// of its kind, the action as operation.

#include <string>

#include "platform/ole/zip_archive.h"

namespace ole {

inline constexpr const char* kZipSubSystem = "ZIP";

rt::Error zipError(ZipStatus status, std::string operation, std::string description,
                   std::string fileName, int osCode = 0);

}  // namespace ole
