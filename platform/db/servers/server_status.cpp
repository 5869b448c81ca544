// Status labels of server errors.

#include "platform/db/servers/server_status.h"

namespace db {
namespace {

const char* kindOf(const rt::Error& error) {
  // The columns sub code is tested before genCode, so a column mismatch is named "ColumnMismatch"
  // whatever its general code.
  if (error.subCode == kColumnsMissing) return "ColumnMismatch";
  switch (error.genCode) {
    case rt::EG_OPEN:
      return "NoTable";
    case rt::EG_CORRUPTION:
      return "Damaged";
    case rt::EG_SHARED:
      return "InUse";
    case rt::EG_UNSUPPORTED:
      return "Driver";
    case rt::EG_LOCK:
      return "Locked";
    default:
      return "Failed";
  }
}

}  // namespace

std::string StatusText(const rt::Error& error) {
  if (error.fileName.empty()) return error.description;
  // A failed index open puts the file first, as in "t.ntx: Damaged index". Every other error
  // appends the file after the description.
  if (error.operation == kSetIndexOperation) return error.fileName + ": " + error.description;
  return error.description + ": " + error.fileName;
}

HyperLabel StatusLabel(const rt::Error& error) {
  // A genCode of 0 means no error, so the label is default-built.
  if (error.genCode == 0) return {};
  std::string text = StatusText(error);
  return HyperLabel(rt::Symbol(kindOf(error)), text, text);
}

}  // namespace db
