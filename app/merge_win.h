#pragma once
// The merge window "MergeWin": shows the data folder and the archives to merge; "Merge Files"
// clears the work folder "Merge\Tmp\", has the back-up dialog's zip control check and extract
// each archive there, and merges it (DoMerge), one results line per archive.

#include <string>

#include "app/settings.h"
#include "merge/engine.h"
#include "platform/gui/dialog.h"
#include "platform/rt/value.h"

namespace gui {
class BusyAnswers;
}
namespace transfer {
class COMPPLUS;
}

namespace app {

class MergeWin : public gui::DataDialog {
 public:
  // Works in the data folder of `settings`, which must outlive the window.
  MergeWin(gui::Window& owner, const Settings& settings);

  // Opens the window as both openers do: caption "Merge Files", the list, Scatter, Show.
  // The owner keeps the window until it closes.
  static MergeWin& Open(gui::Window& owner, const Settings& settings, rt::ArrayRef files);

  // Fills the data-folder edit and the list of archives.
  void Scatter();
  // "Merge Files": every archive of aGetFiles in order, then the window closes; when any
  // archive was not merged, the results are shown in a box first. A close of the window
  // meanwhile stops the merge at the end of the batch it is in (or the archive's check or
  // extraction at once) and merges no further archive; the program's end stops it alike.
  void PushButton1();
  // Merges the tables extracted into the work folder, under the data folder's merge lock
  // (held), the windows answering meanwhile.
  merge::MergeOutcome DoMerge(const merge::FolderLock& held, gui::BusyAnswers& answers);

  std::string cPath() const { return FieldGet("cPath").string(); }
  void cPath(std::string_view value) { FieldPut("cPath", value); }

  // The archives: rows of {file name, date, size}.
  rt::ArrayRef aGetFiles = rt::makeArray();

 private:
  std::string dataFolder() const;
  void appendResultsLine(std::string_view line);
  // Checks and extracts one archive into the work folder, then merges it; true when merged.
  // hostName: the archive's file name on the host's disk, where the program cannot show it.
  bool mergeArchive(transfer::COMPPLUS& zip, gui::BusyAnswers& answers, const std::string& name,
                    const std::string& hostName);

  const Settings& settings_;
};

}  // namespace app
