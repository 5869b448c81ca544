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
  HideDeleted() : old_(rt::SetDeleted(true)) {}
  ~HideDeleted() { rt::SetDeleted(old_); }
  HideDeleted(const HideDeleted&) = delete;
  HideDeleted& operator=(const HideDeleted&) = delete;

 private:
  bool old_;
};

std::string stopLine(const rt::RuntimeError& e) {
  std::string line = "   Merge stopped: " + e.error().description;
  if (!e.error().fileName.empty()) line += " (" + e.error().fileName + ")";
  return line;
}

}  // namespace

std::string ExtractedFileName(const tables::ExchangeTable& table) {
  return std::string(table.archive) + ".dbf";
}

std::string withResultsLine(std::string_view text, std::string_view line) {
  return std::string(text) + "\r\n" + std::string(line);
}

MergeEngine::MergeEngine(MergeView& view, std::string workFolder, std::string liveFolder)
    : view_(view), workFolder_(std::move(workFolder)), liveFolder_(std::move(liveFolder)) {}

MergeOutcome MergeEngine::DoMerge() {
  view_.Busy(true);
  MergeOutcome outcome = MergeOutcome::Stopped;
  try {
    outcome = merge();
  } catch (const rt::RuntimeError& e) {  // the work folder cannot be looked at
    view_.Results(withResultsLine(view_.Results(), stopLine(e)));
  }
  view_.Busy(false);
  return outcome;
}

bool MergeEngine::extracted() const {
  for (const tables::ExchangeTable& table : tables::ExchangeTables())
    if (!rt::File(workFolder_ + ExtractedFileName(table))) return false;
  return true;
}

std::string MergeEngine::runPasses(int year, std::vector<std::string>& skipped) {
  HideDeleted hide;
  MergeRun run(view_, year);
  std::string stop;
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
    stop = stopLine(e);
  }
  if (!stop.empty()) run.Abandon();
  skipped = run.Skipped();
  written_ = run.Written();
  return stop;
}

MergeOutcome MergeEngine::merge() {
  written_.clear();
  const std::string savedCaption = view_.Caption();
  const std::string savedResults = view_.Results();
  const int year = rt::Today().year();
  if (!extracted()) {
    view_.Results(savedResults + "   MISSING FILES");
    return MergeOutcome::MissingFiles;
  }
  std::vector<std::string> skipped;
  const std::string stop = runPasses(year, skipped);
  view_.Caption(savedCaption);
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

}  // namespace merge
