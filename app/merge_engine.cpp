/*
 * Runs one merge of the tables in the work folder into the live tables and reports through a
 * MergeView. DoMerge shows the busy pointer around merge. merge first checks that every expected
 * extracted file is there. It then runs a MergeRun's passes in a fixed order with deleted rows
 * hidden, and turns the run's stop message or skipped lines into a results text and an outcome.
 */
#include "app/merge_engine.h"

#include "app/merge_run.h"
#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/switches.h"

namespace app {
namespace {

// Deleted rows are neither read from the copies nor found in the live tables.
class HideDeleted {
 public:
  // SetDeleted returns the previous setting. The destructor puts it back, so the switch is
  // restored even when a pass throws.
  HideDeleted() : old_(rt::SetDeleted(true)) {}
  ~HideDeleted() { rt::SetDeleted(old_); }
  HideDeleted(const HideDeleted&) = delete;
  HideDeleted& operator=(const HideDeleted&) = delete;

 private:
  bool old_;
};

}  // namespace

// Joins with CRLF: "A" and "B" give "A\r\nB".
std::string withResultsLine(std::string_view text, std::string_view line) {
  return std::string(text) + "\r\n" + std::string(line);
}

MergeEngine::MergeEngine(MergeView& view, std::string workFolder, std::string liveFolder)
    : view_(view), workFolder_(std::move(workFolder)), liveFolder_(std::move(liveFolder)) {}

MergeOutcome MergeEngine::DoMerge() {
  view_.Busy(true);
  const MergeOutcome outcome = merge();
  view_.Busy(false);
  return outcome;
}

MergeOutcome MergeEngine::merge() {
  const std::string savedCaption = view_.Caption();
  const std::string savedResults = view_.Results();
  // When a today_ function is set, it replaces the system date.
  const int year = (today_ ? today_() : rt::Today()).year();
  // A missing file ends the merge before anything is opened, and the results show the saved text
  // plus the marker.
  for (const char* file : kExtractedFiles) {
    if (!rt::File(workFolder_ + file)) {
      view_.Results(savedResults + "   MISSING FILES");
      return MergeOutcome::MissingFiles;
    }
  }

  std::string stop;
  std::vector<std::string> skipped;
  {
    HideDeleted hide;
    MergeRun run(view_, year, retry_);
    try {
      run.Open(workFolder_, liveFolder_);
      run.PartNewPass();
      run.PartialPass();
      run.TaxesPass();
      run.ExmptPass();
      run.ArlmyrPass();
      run.DavePass();
    } catch (const MergeStop& e) {
      stop = e.what();
    } catch (const rt::RuntimeError& e) {
      stop = "   Merge stopped: " + e.error().description;
    }
    skipped = run.Skipped();
  }
  view_.Caption(savedCaption);
  // A stop outranks skipped lines: a stopped run is reported as Stopped even when it skipped rows.
  if (!stop.empty()) {
    view_.Results(withResultsLine(view_.Results(), stop));
    return MergeOutcome::Stopped;
  }
  if (skipped.empty()) {
    view_.Results(savedResults + "   File Merged");
    return MergeOutcome::Merged;
  }
  std::string text = savedResults + "   File Partly Merged";
  for (const std::string& line : skipped) text = withResultsLine(text, line);
  view_.Results(text);
  return MergeOutcome::PartlyMerged;
}

}  // namespace app
