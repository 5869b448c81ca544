/*
 * Maps each ZipStatus to the general error code of its kind and builds the zip errors. The status
 * is stored as the sub code, so zipStatus can read it back.
 */
#include "platform/ole/zip_error.h"

namespace ole {
namespace {

int genCodeOf(ZipStatus status) {
  switch (status) {
    case ZipStatus::NoArchive:
    case ZipStatus::SourceMissing:
    case ZipStatus::NoDestination:
      return rt::EG_OPEN;
    case ZipStatus::NotZip:
    case ZipStatus::BadMember:
      return rt::EG_CORRUPTION;
    case ZipStatus::WriteFailed:
      return rt::EG_WRITE;
    case ZipStatus::UnsafeName:
      return rt::EG_UNSUPPORTED;
    case ZipStatus::NoSpace:
      return rt::EG_LIMIT;
    // Statuses not named above, Ok among them, fall to an argument error.
    default:
      return rt::EG_ARG;
  }
}

}  // namespace

ZipStatus zipStatus(const rt::Error& error) {
  // A zero general code means no error, so such an error reads as Ok whatever its sub code.
  return error.genCode == 0 ? ZipStatus::Ok : static_cast<ZipStatus>(error.subCode);
}

rt::Error zipError(ZipStatus status, std::string operation, std::string description,
                   std::string fileName, int osCode) {
  rt::Error error = rt::makeError(genCodeOf(status), kZipSubSystem, std::move(operation),
                                  std::move(description), std::move(fileName));
  error.subCode = static_cast<int>(status);
  error.osCode = osCode;
  return error;
}

}  // namespace ole
