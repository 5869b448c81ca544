/*
 * MergeEngine runs one merge in three layers: DoMerge shows the busy pointer and turns an error
 * from looking at the work folder into a stop line, merge checks that every extracted table is
 * present and picks the results text, and runPasses opens the tables and runs the six passes in a
 * fixed order with deleted rows hidden. The caption is restored after the passes. written_ is
 * cleared at each merge and refilled from the run, so Written() describes only the last DoMerge.
 */
#include "merge/engine.h"

#include "merge/run.h"
#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/switches.h"

namespace merge {
namespace {

// Deleted rows are neither read from the copies nor found in the live tables.
class HideDeleted {
 public:
  // Keeps the setting SetDeleted(true) hands back and restores it in the destructor, so the
  // earlier setting comes back even when a pass throws.
  HideDeleted() : old_(rt::SetDeleted(true)) {}
  ~HideDeleted() { rt::SetDeleted(old_); }
  HideDeleted(const HideDeleted&) = delete;
  HideDeleted& operator=(const HideDeleted&) = delete;

 private:
  bool old_;
};

}  // namespace

MergeEngine::MergeEngine(MergeView& view, std::string workFolder, std::string liveFolder,
                         const FolderLock* held)
    : view_(view),
      workFolder_(std::move(workFolder)),
      liveFolder_(std::move(liveFolder)),
      held_(held) {}

MergeOutcome MergeEngine::DoMerge() {
  view_.Busy(true);
  // Stays Stopped when merge() throws, so an exception still yields an outcome and the busy
  // pointer is cleared.
  MergeOutcome outcome = MergeOutcome::Stopped;
  try {
    outcome = merge();
  } catch (const rt::RuntimeError& e) {  // the work folder cannot be looked at
    view_.Results(withResultsLine(view_.Results(), StopLine(e.error())));
  }
  view_.Busy(false);
  return outcome;
}

bool MergeEngine::extracted() const {
  for (const tables::ExchangeTable& table : tables::ExchangeTables())
    if (!rt::File(workFolder_ + tables::ArchiveFileName(table, tables::ArchiveFileUse::Merge)))
      return false;
  return true;
}

MergeEngine::PassesEnd MergeEngine::runPasses(int year) {
  HideDeleted hide;
  MergeRun run(view_, year);
  PassesEnd end;
  try {
    run.Open(workFolder_, liveFolder_, held_);
    run.PartNewPass();
    run.PartialPass();
    run.TaxesPass();
    run.ExmptPass();
    run.ArlmyrPass();
    run.DavePass();
  } catch (const MergeStop& e) {
    end.stop = StopLine(e);
  } catch (const rt::RuntimeError& e) {
    run.Abandon();
    end.stop = run.StopLineFor(e.error());
  }
  if (end.stop) run.Abandon();
  // Skipped lines and written rows are taken from the run whether or not it stopped, so Written()
  // also reports the passes that ran before a stop.
  end.skipped = run.Skipped();
  written_ = run.Written();
  return end;
}

MergeOutcome MergeEngine::merge() {
  written_.clear();
  const std::string savedCaption = view_.Caption();
  const std::string savedResults = view_.Results();
  const int year = rt::Today().year();
  // On missing files nothing is opened and the caption is left alone.
  if (!extracted()) {
    view_.Results(savedResults + std::string(kMissingFiles));
    return MergeOutcome::MissingFiles;
  }
  const PassesEnd end = runPasses(year);
  view_.Caption(savedCaption);
  if (end.stop) {
    // A stop line is merged into the results as they stand after the passes, whereas the success
    // texts below start again from savedResults.
    view_.Results(withResultsLine(view_.Results(), *end.stop));
    return MergeOutcome::Stopped;
  }
  if (end.skipped.empty()) {
    view_.Results(savedResults + std::string(kFileMerged));
    return MergeOutcome::Merged;
  }
  std::string text = savedResults + std::string(kFilePartlyMerged);
  // Example: two skipped passes give the partly merged text followed by both of their lines, each
  // added through withResultsLine.
  for (const std::string& line : end.skipped) text = withResultsLine(text, line);
  view_.Results(text);
  return MergeOutcome::PartlyMerged;
}

}  // namespace merge
