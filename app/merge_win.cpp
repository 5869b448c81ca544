#include "app/merge_win.h"

#include <QFontDatabase>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "app/ftp_transfers.h"
#include "platform/gui/app.h"
#include "platform/gui/busy_answers.h"
#include "platform/gui/pointer.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/dates.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"
#include "platform/rt/transform.h"
#include "tables/data_folder.h"
#include "transfer/bk_up_comp_plus.h"

namespace app {
namespace {

const gui::DialogTemplate& mergeResource() {
  using gui::ControlKind;
  constexpr unsigned text = gui::Visible | gui::WordWrap;
  static const gui::DialogTemplate resource{
      "MergeWin",
      "",
      {8, 7, 424, 292},
      {"MS Shell Dlg", 8, false},
      0,
      {
          {100,
           ControlKind::PushButton,
           "PushButton1",
           "Merge Files",
           {340, 246, 73, 18},
           gui::Visible | gui::TabStop},
          {101,
           ControlKind::FixedText,
           "cFiles2Merge",
           "Files to Merge :",
           {12, 29, 160, 197},
           text},
          {102, ControlKind::FixedText, "cResults", "Results :", {208, 29, 200, 197}, text},
          {103,
           ControlKind::FixedText,
           "FixedText2",
           "Path to Data:",
           {8, 7, 54, 13},
           gui::Visible},
          {104,
           ControlKind::SingleLineEdit,
           "cPath",
           "",
           {64, 7, 200, 15},
           gui::Visible | gui::Border | gui::ReadOnly | gui::AutoHScroll | gui::SunkenEdge},
      }};
  return resource;
}

// The window whose close ends the program: the merge window's or one of its owners'.
QWidget* endingWindow(gui::Window& window) {
  for (gui::Window* owner = &window; owner; owner = owner->Owner())
    if (owner->QuitOnClose()) return owner->widget();
  return nullptr;
}

// The merge shows its progress in the window's caption, results text and pointer; the windows
// paint while it runs, and it stops when the program is ending or the window is closed.
class WindowView : public merge::MergeView {
 public:
  WindowView(MergeWin& window, gui::BusyAnswers& answers) : window_(window), answers_(answers) {}
  std::string Caption() const override { return window_.Caption(); }
  void Caption(std::string_view text) override {
    if (text != window_.Caption()) window_.Caption(text);
  }
  std::string Results() const override { return window_.ControlNamed("cResults").TextValue(); }
  void Results(std::string_view text) override { window_.ControlNamed("cResults").TextValue(text); }
  void Busy(bool on) override {
    window_.SetPointer(on ? gui::Pointer(gui::PointerHourglass) : gui::Pointer());
  }
  bool Answers() const override { return true; }
  bool Answer() override { return answers_.Answer(); }

 private:
  MergeWin& window_;
  gui::BusyAnswers& answers_;
};

// What the zip control asks between the blocks of a check or an extraction: the windows
// answer at the merge's pace, and a stop ends the action.
ole::KeepGoing answering(gui::BusyAnswers& answers) {
  using Clock = std::chrono::steady_clock;
  return [&answers, due = Clock::now() + merge::kViewPace]() mutable {
    if (Clock::now() < due) return true;
    due = Clock::now() + merge::kViewPace;
    return !answers.Answer();
  };
}

// The results line of an archive that the window's close (or the program's) kept from its
// merge.
std::string notMergedLine(const std::string& name) {
  return name + " NOT merged: the window was closed";
}

// Makes the work folder where it is missing (no download has run yet) and empties it of
// tables; false when tables are left in it.
bool prepareWorkFolder(const std::string& dataFolder) {
  const std::string folder = tables::MergeWorkFolder(dataFolder);
  rt::DirMake(dataFolder + "Merge");
  rt::DirMake(folder);
  for (const rt::DirEntry& file : rt::Directory(folder + "*.dbf")) rt::FErase(folder + file.name);
  return rt::Directory(folder + "*.dbf").empty();
}

// Marks the last line of `text` where the row's archive has a name the program cannot show,
// as the download dialog marks its row.
void markUnshown(std::map<int, QString>& marks, std::string_view text, const rt::Value& row) {
  if (const std::string hostName = unshownName(row, 4); !hostName.empty())
    marks[static_cast<int>(std::count(text.begin(), text.end(), '\n'))] =
        gui::unshownNameTip(hostName);
}

}  // namespace

MergeWin::MergeWin(gui::Window& owner, const Settings& settings)
    : gui::DataDialog(&owner, mergeResource()), settings_(settings) {
  Caption("Zab Ftp Merge Data");
  HyperLabel(db::HyperLabel("MergeWin", "Zab Ftp Merge Data"));
  // The list is laid out in columns of blanks: a fixed-pitch font keeps them in line.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSizeF(ControlNamed("cFiles2Merge").widget()->font().pointSizeF() * 0.9);
  ControlNamed("cFiles2Merge").widget()->setFont(fixed);
  RegisterMethod("PushButton1", [this] { PushButton1(); });
}

MergeWin& MergeWin::Open(gui::Window& owner, const Settings& settings, rt::ArrayRef files) {
  MergeWin& window = *owner.Adopt(std::make_unique<MergeWin>(owner, settings));
  window.Caption("Merge Files");
  window.aGetFiles = std::move(files);
  window.Scatter();
  window.Show();
  return window;
}

std::string MergeWin::dataFolder() const {
  return settings_.TaxDbfPath;
}

void MergeWin::Scatter() {
  cPath(settings_.TaxDbfPath);
  gui::Control& list = ControlNamed("cFiles2Merge");
  std::string text = list.TextValue() + "\r\n";
  std::map<int, QString> unshown;
  for (const rt::Value& row : *aGetFiles) {
    const rt::Array& file = *row.array();
    text += "\r\n" + rt::PadR(file[0].string(), 20) + " " + rt::DToC(file[1].date()) +
            rt::Transform(file[2], "999,999,999");
    markUnshown(unshown, text, row);
  }
  list.TextValue(text);
  list.MarkLines(std::move(unshown));
}

void MergeWin::appendResultsLine(std::string_view line) {
  gui::Control& results = ControlNamed("cResults");
  results.TextValue(merge::withResultsLine(results.TextValue(), line));
}

void MergeWin::PushButton1() {
  SetPointer(gui::Pointer(gui::PointerHourglass));
  bool allMerged = true;
  rt::trapErrors([&] {
    // From here on the windows paint and the program ends when its window closes; this
    // window's close stops the merge.
    gui::BusyAnswers answers(endingWindow(*this), widget());
    // The hidden back-up dialog only hosts the zip control.
    transfer::BkUpCompPlus backUp(this);
    if (!backUp.ZipControlProblem().empty()) {
      appendResultsLine("The zip control could not be created (" + backUp.ZipControlProblem() +
                        "): nothing merged");
      allMerged = aGetFiles->empty();
      return;
    }
    gui::Control& results = ControlNamed("cResults");
    results.TextValue(results.TextValue() + "\r\n");
    backUp.ZipControl().SetKeepGoing(answering(answers));
    std::map<int, QString> unshown;
    for (const rt::Value& row : *aGetFiles) {
      if (answers.Answer() && gui::programEnding()) return;  // the next merge goes on
      // The archive's line is the next one, and stays where it is while the merge adds its own.
      markUnshown(unshown, results.TextValue() + "\r\n", row);
      results.MarkLines(unshown);
      const std::string name = row.array()->at(0).string();
      if (answers.OwnClosed()) {
        appendResultsLine(notMergedLine(name));
        allMerged = false;
        continue;
      }
      const std::string hostName = realName(row, 4);  // the file list keeps it as element 4
      allMerged = mergeArchive(backUp.ZipControl(), answers, name, hostName) && allMerged;
    }
  });
  SetPointer(gui::Pointer());
  // What was not merged stays in front of the user before the window goes, the archives the
  // program cannot name marked as in the results.
  if (!allMerged) {
    const gui::Control& results = ControlNamed("cResults");
    gui::TextBox(this, "Merge Files", results.TextValue(), gui::BoxOk | gui::BoxIconExclamation)
        .MarkLines(results.LineMarks())
        .Show();
  }
  EndWindow();
}

bool MergeWin::mergeArchive(transfer::COMPPLUS& zip, gui::BusyAnswers& answers,
                            const std::string& name, const std::string& hostName) {
  const std::string folder = dataFolder();
  // Taken before the work folder is touched: a merge running reads its tables from there. A
  // data folder that does not open is the merge's to report.
  const std::filesystem::path host = rt::hostPath(folder);
  const merge::FolderLock lock(host);
  if (lock.heldElsewhere()) {
    appendResultsLine(name);
    appendResultsLine(
        merge::StopLine(merge::MergeStop(merge::StopReason::AnotherMerge, {}, {}, host.string())));
    return false;
  }
  if (!prepareWorkFolder(folder)) {
    appendResultsLine(name +
                      " NOT merged: the tables of an earlier archive could not be "
                      "erased from " +
                      tables::MergeWorkFolder(folder));
    return false;
  }
  zip.ZipFile(hostName.empty()
                  ? tables::MergeFolder(folder) + name
                  : rt::verbatimPath(rt::hostPath(tables::MergeFolder(folder)) / hostName));
  zip.DestPath(tables::MergeWorkFolder(folder));
  zip.FileSpec("*.dbf");
  // A check or an extraction that a close stopped leaves nothing to merge.
  const auto stopped = [&] {
    if (zip.Status().integer() != static_cast<int>(ole::ZipStatus::Stopped)) return false;
    appendResultsLine(notMergedLine(name));
    return true;
  };
  zip.Action(transfer::ZipActionCheck);
  if (stopped()) return false;
  if (zip.Status().integer() != 0) {
    appendResultsLine(name + " NOT Proper Zip File");
  } else {
    zip.Action(transfer::ZipActionExtract);
    if (stopped()) return false;
    if (const int status = zip.Status().integer(); status != 0) {
      appendResultsLine(name + " NOT Extracted (zip status " + std::to_string(status) +
                        "): not merged");
      zip.Action(transfer::ZipActionNone);
      return false;
    }
    appendResultsLine(name + " Extracted ");
  }
  const merge::MergeOutcome outcome = DoMerge(lock, answers);
  zip.Action(transfer::ZipActionNone);
  return outcome == merge::MergeOutcome::Merged;
}

merge::MergeOutcome MergeWin::DoMerge(const merge::FolderLock& held, gui::BusyAnswers& answers) {
  WindowView view(*this, answers);
  merge::MergeEngine engine(view, tables::MergeWorkFolder(dataFolder()), {}, &held);
  return engine.DoMerge();
}

}  // namespace app
