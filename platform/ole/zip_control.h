#pragma once
// The zip control: an automation object with the 45 properties of its type library. Writing
// Action runs the action to its end and leaves the outcome in LastError() and its status in
// Status (see ole::ZipStatus).
//
// Paths are Windows style and mapped through rt::hostPath. FileSpec is either a string, a list
// of names separated by blanks, or an array of strings, one name each (names with blanks):
// for ZipActionCompress the files to pack under their base names; for ZipActionExtract the
// wildcard patterns of the members to extract.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/dispatch.h"
#include "platform/ole/stored_control.h"
#include "platform/ole/zip_archive.h"
#include "platform/ole/zip_control_properties.h"

namespace ole {

class ZipControl : public Dispatch {
 public:
  static constexpr const char* kClassName = "CompPlus.ZipControl";

  ZipControl();

  // Takes design-time values from "name=value" lines (logic values "true" or "false").
  // Raises a corruption error for an unknown name or a value of the wrong kind.
  void Load(std::string_view values);
  // The design-time values the program ships with.
  static std::string DesignValues();

  rt::Value Invoke(int32_t dispId, InvokeKind kind, std::span<const rt::Value> args) override;

  // The error of the last action (none after a success): the archive, member or file at fault,
  // and what the operating system said.
  const rt::Error& LastError() const { return lastError_; }
  // Asked between the blocks the check and the extraction read; a stop ends the action with
  // status Stopped and nothing left of it. None asks nothing.
  void SetKeepGoing(KeepGoing keepGoing) { keepGoing_ = std::move(keepGoing); }

 private:
  rt::Value& property(int32_t dispId);
  std::vector<std::string> fileSpecItems();
  rt::Error runAction(int32_t action);

  std::vector<rt::Value> values_;  // by dispatch id - 1
  rt::Error lastError_;
  KeepGoing keepGoing_;
};

// The stored object of the back-up dialog's zip control.
inline const OleAppDocStorage kZipControlStorage{"Zabftp.MDF", "BkUpCompPlus", "OCX_COMPPLUS1"};

// Writes kZipControlStorage's file with the shipped design-time values into folder.
void writeZipControlStorage(const std::filesystem::path& folder);

}  // namespace ole
