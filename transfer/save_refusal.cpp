/*
 * Puts into words why a settings file could not be read or written, as what is in the way and what
 * to do. inTheWay decides first by the kind of thing standing in the file's place, then by the
 * system's error code. thenSaveAgain joins that pair into one sentence. On a failed save, what
 * reading the file reports comes ahead of the write's own error code.
 */
#include "transfer/save_refusal.h"

#include <cerrno>
#include <filesystem>

#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"

namespace transfer {

InTheWay inTheWay(const rt::IniNotRead& notRead) {
  using rt::IniNotRead;
  const auto standing = [&](const std::string& thing, const std::string& toDo) {
    if (notRead.link)
      return InTheWay{"it is a symbolic link to " + thing,
                      "replace the link by the settings file, or remove it"};
    return InTheWay{thing + " has that name", toDo};
  };
  switch (notRead.what) {
    case IniNotRead::Folder:
      return standing("a folder", kRenameOrRemoveTheFolder);
    case IniNotRead::Pipe:
      return standing("a named pipe (FIFO)", "remove the pipe");
    case IniNotRead::Device:
      return standing("a device or a socket", "remove it");
    case IniNotRead::NoTarget: {
      std::error_code error;
      const std::string named =
          "it is a symbolic link to " + rt::shownPath(rt::windowsPath(notRead.target));
      // The error_code overload does not throw, so a parent that cannot be checked counts as a
      // folder that is not there.
      if (std::filesystem::is_directory(notRead.target.parent_path(), error))
        return {named + ", a file that is not there",
                "put the settings file there, or replace the link by the settings file"};
      return {named + ", in a folder that is not there",
              "connect the drive or share it is on, or replace the link by the settings file"};
    }
    case IniNotRead::TooLarge:
      return {"it holds more than " + std::to_string(rt::kIniSizeLimit / 1024) +
                  " KB, more than a settings file can",
              "replace it by the settings file"};
    // Only Unreadable leaves the first switch, and osCode words it.
    case IniNotRead::Unreadable:
      break;
  }
  switch (notRead.osCode) {
    case EACCES:
    case EPERM:
      return {"your user may not read it", "make it readable for your user"};
    case EIO:
      return {"the drive reports a read or write error", "check the drive"};
    default:
      return {"it cannot be read (" + rt::systemErrorText(notRead.osCode) + ")",
              "replace it by the settings file"};
  }
}

namespace {
std::string thenSaveAgain(const InTheWay& why) {
  return why.what + "; " + why.toDo + ", then save again";
}
}  // namespace

std::string settingsNotSavedWhy(int osCode) {
  switch (osCode) {
    case EISDIR:
      return thenSaveAgain(inTheWay({rt::IniNotRead::Folder}));
    case EACCES:
    case EPERM:
    case EROFS:
      return "the system does not let the program write there; make the folder writable, then "
             "save again";
    case ENOSPC:
    case EDQUOT:
      return "the drive is full; free space on it, then save again";
    case EIO:
      return "the drive reports a read or write error; check the drive, then save again";
    default:
      return "the system refused the write (" + rt::systemErrorText(osCode) + ")";
  }
}

std::string settingsNotSavedWhy(const std::string& file, int osCode) {
  // The file is read again. When something stands in its place, that is told instead of what
  // osCode means.
  if (const auto notRead = rt::readProfileFile(file).notRead)
    return thenSaveAgain(inTheWay(*notRead));
  return settingsNotSavedWhy(osCode);
}

}  // namespace transfer
