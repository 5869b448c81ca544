#pragma once
// The lines the merge writes into its results text, each made from the error that stopped the
// merge or from the pass it tells of, and MergeStop, the error that ends the merge of one
// archive.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/rt/error.h"

namespace merge {

// Why the merge of one archive stopped: the sub code of a MergeStop's error.
enum class StopReason : int {
  Locked = 1,      // a lock stayed refused past the wait bound
  NoRowAdded,      // an append was refused
  NotWritten,      // a batch could not be written
  LiveNotOpen,     // a live table did not open
  IndexNotOpen,    // an index a live table lists did not open
  ArchiveNotOpen,  // a table extracted from the archive did not open
  NotSettled,      // a live table left by an interrupted batch could not be settled
  Damaged,         // a live table or index is damaged (shorter than its header, a bad page)
  AnotherMerge,    // another merge of the data folder is running
  FolderNotOpen,   // the data folder did not open (to take its merge lock)
  Interrupted,     // the view asked to stop (its window or the program was closed)
};

// Ends the merge of one archive. Its error has the subsystem "MERGE", the reason as sub code
// and its general code, the OS code of the cause, the file the results line names and the
// cause's status text (its file named as the clerk sees it) as description; the table and what
// holds a lock ("record 12", "the whole file"; empty: the file itself) come with it.
class MergeStop : public std::exception {
 public:
  MergeStop(StopReason reason, std::string table, const rt::Error& cause, std::string fileName,
            std::string held = {});
  const rt::Error& error() const { return error_; }
  StopReason reason() const { return static_cast<StopReason>(error_.subCode); }
  const std::string& table() const { return table_; }
  const std::string& held() const { return held_; }
  // The name of the thing that stands in the place of a journal ("Taxes.jnl.new"), when that
  // is what stopped it.
  const std::string& inTheWay() const { return inTheWay_; }
  // The general code and the description of the cause.
  int causeCode() const { return cause_; }
  const std::string& cause() const { return causeText_; }
  // The rows the pass had written to the table when it stopped.
  void Wrote(int appended, int updated) {
    appended_ = appended;
    updated_ = updated;
  }
  int appended() const { return appended_; }
  int updated() const { return updated_; }
  const char* what() const noexcept override { return "the merge of the archive stopped"; }

 private:
  rt::Error error_;
  int cause_;
  std::string causeText_;
  std::string table_;
  std::string held_;
  std::string inTheWay_;
  int appended_ = 0;
  int updated_ = 0;
};

// "   Merge stopped: ARLMYR is locked by another user (arlmyr.dbf, record 1); merge again when
// ARLMYR is free" and the like: what stopped it, and what the clerk does next.
std::string StopLine(const MergeStop& stop);
// "   Merge stopped: " + the description (+ " (" + the file + ")") of any other error, and what
// to do where the error says (a damaged file).
std::string StopLine(const rt::Error& error);

// Whether the system refused the error's read or write for a reason the clerk can mend (a
// read-only or full drive, one that reports an error), which its stop line tells in the clerk's
// words.
bool IsRefusal(const rt::Error& error);

// "   PartNew Merged"; a count is added as Str(count, 6).
std::string MergedLine(std::string_view pass);
std::string MergedLine(std::string_view pass, int count);
// "   Taxes NOT merged: " + why the pass wrote nothing.
std::string SkippedLine(std::string_view pass, std::string_view reason);
// Why a pass writes nothing ("the live TAXES has no index open"), as an error of the subsystem
// "MERGE" whose description is the reason of its SkippedLine.
rt::Error PassSkipped(std::string reason);

// What follows the archive's line in the results text once its merge has ended.
inline constexpr std::string_view kMissingFiles = "   MISSING FILES";
inline constexpr std::string_view kFileMerged = "   File Merged";
inline constexpr std::string_view kFilePartlyMerged = "   File Partly Merged";

// Appending the results line L: the text + CR LF + L.
std::string withResultsLine(std::string_view text, std::string_view line);

}  // namespace merge
