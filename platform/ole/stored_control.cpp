/*
 * Stores a control as one stream, Contents, under its storage and sub-storage. The stream holds a
 * first line Class=<name>, then the values verbatim, and readStoredControl splits them back apart.
 */
#include "platform/ole/stored_control.h"

#include <array>

#include "platform/ole/compound_file.h"
#include "platform/rt/error.h"

namespace ole {
namespace {

constexpr std::string_view kClassKey = "Class=";

std::array<std::string, 3> streamPath(const OleAppDocStorage& where) {
  return {where.storage, where.subStorage, "Contents"};
}

}  // namespace

void writeStoredControl(const std::filesystem::path& file, const OleAppDocStorage& where,
                        const StoredControl& control) {
  writeCompoundStream(file, streamPath(where),
                      std::string(kClassKey) + control.className + "\n" + control.values);
}

StoredControl readStoredControl(const std::filesystem::path& file, const OleAppDocStorage& where) {
  auto data = readCompoundStream(file, streamPath(where));
  auto lineEnd = data ? data->find('\n') : std::string::npos;
  if (!data || !data->starts_with(kClassKey) || lineEnd == std::string::npos)
    rt::raise(rt::EG_OPEN, "OLE", "CreateFromAppDocStorage",
              "no stored control in " + where.storage + "\\" + where.subStorage, file.string());
  // Given Class=CompPlus.ZipControl, then a newline, then CreateDirs=false, the class is
  // CompPlus.ZipControl: the text after the six-character key up to the first newline. The values
  // are everything after that newline.
  return {data->substr(kClassKey.size(), lineEnd - kClassKey.size()), data->substr(lineEnd + 1)};
}

}  // namespace ole
