// The merge's results lines.

#include "merge/results_lines.h"

#include <optional>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/server_status.h"
#include "platform/db/write_path/journal.h"
#include "platform/rt/code_page.h"
#include "platform/rt/file_spec.h"
#include "platform/rt/numbers.h"
#include "platform/rt/paths.h"
#include "platform/rt/store_refusal.h"
#include "platform/rt/symbol.h"

namespace merge {
namespace {

int genCodeOf(StopReason reason) {
  switch (reason) {
    case StopReason::Locked:
      return rt::EG_LOCK;
    case StopReason::NoRowAdded:
      return rt::EG_APPENDLOCK;
    case StopReason::NotWritten:
    case StopReason::NotSettled:
      return rt::EG_WRITE;
    case StopReason::Damaged:
      return rt::EG_CORRUPTION;
    default:
      return rt::EG_OPEN;
  }
}

// "arlmyr.dbf" of "C:\Taxes\arlmyr.dbf".
std::string baseName(const std::string& path) {
  const rt::FileSpec file(path);
  return file.FileName() + file.Extension();
}

// " (arlmyr.dbf, record 1)", " (Ownnme.ntx)", or nothing without a file.
std::string lockedWhere(const MergeStop& stop) {
  if (stop.error().fileName.empty()) return {};
  std::string where = " (" + baseName(stop.error().fileName);
  if (!stop.held().empty()) where += ", " + stop.held();
  return where + ")";
}

std::string because(const rt::Error& error) {
  return " did not open (" + error.description + ")";
}

bool isLock(int genCode) {
  return genCode == rt::EG_LOCK || genCode == rt::EG_APPENDLOCK || genCode == rt::EG_SHARED;
}

// A store the system refused for a reason the clerk can mend: what it means, and what to do.
// A lock refused may carry EACCES too: it is no refusal to store.
std::optional<rt::StoreRefusal> refusal(int genCode, int osCode) {
  if (isLock(genCode)) return std::nullopt;
  auto refused = rt::storeRefusal(osCode, "the data folder");
  if (refused) refused->toDo += ", then merge again";
  return refused;
}

// ": the data folder's drive is full (No space left on device)" where the system refused for
// a reason the clerk can mend, in the system's words alone (no file named: it may be one the
// clerk does not know, as a journal); else " (" + the description + ")".
std::string why(const MergeStop& stop) {
  const int osCode = stop.error().osCode;
  if (const auto refused = refusal(stop.causeCode(), osCode))
    return ": " + refused->what + " (" + rt::systemErrorText(osCode) + ")";
  return " (" + stop.error().description + ")";
}

// "Taxes.jnl.new" when something other than a file holds that name of a journal; "EXMPT.jnl.kept"
// when the kept journal names an index the merge has not open (it opens every index of the
// table): another table's file, the journal never applied.
std::string inTheWay(const rt::Error& error) {
  return error.subSystem == "DBFNTX" &&
                 (error.subCode == db::kInAJournalsPlace || error.subCode == db::kNamesAFileNotOpen)
             ? baseName(error.fileName)
             : std::string();
}

std::string removing(const std::string& name) {
  return "remove " + name + " from the data folder, then merge again";
}

bool isIndex(const std::string& file) {
  return rt::iequals(rt::FileSpec(file).Extension(), ".ntx");
}

// Another program rewriting an index under the merge: in place, or with another definition.
bool anotherProgramWrites(const rt::Error& error) {
  return error.osCode == db::kIndexBeingWritten || error.osCode == db::kIndexRedefined;
}

// What the clerk does after a stop for this error of the table (or of the file it names);
// nothing where the clerk can do nothing.
std::string whatToDo(const rt::Error& error, const std::string& table) {
  if (const auto refused = refusal(error.genCode, error.osCode)) return refused->toDo;
  const std::string named = table.empty() ? baseName(error.fileName) : table;
  if (error.genCode == rt::EG_SHARED && anotherProgramWrites(error))
    return "merge again when the other program is done with " + named;
  switch (error.genCode) {
    case rt::EG_LOCK:
    case rt::EG_APPENDLOCK:
    case rt::EG_SHARED:
      return "merge again when " + named + " is free";
    case rt::EG_CORRUPTION:
      if (isIndex(error.fileName))
        return "rebuild " + (table.empty() ? named : "the indexes of " + table) +
               " in the office's program, then merge again";
      return "have " + named +
             " repaired in the office's program (or restored from the back-up), then merge "
             "again";
    default:
      return {};
  }
}

// "12 rows" or "1 row".
std::string rowCount(int count) {
  return std::to_string(count) + (count == 1 ? " row" : " rows");
}

// Whether the stop came at the open of the live tables, before any pass.
bool beforeAnyPass(StopReason reason) {
  return reason == StopReason::LiveNotOpen || reason == StopReason::IndexNotOpen ||
         reason == StopReason::NotSettled;
}

// What the stopped pass had written to its table: "nothing was written to it", or the rows.
std::string writtenBefore(const MergeStop& stop) {
  const int added = stop.appended();
  const int updated = stop.updated();
  if (added == 0 && updated == 0) return "nothing was written to it";
  std::string rows = added == 0 ? "updated " + rowCount(updated) + " of it"
                                : "added " + rowCount(added) + " to it";
  if (added != 0 && updated != 0) rows += " and updated " + rowCount(updated);
  return "the merge had " + rows + " before it stopped";
}

// "TAXES is in use: another program is writing its index Taxdtail.ntx; " and what the merge had
// written, or that it stopped before any pass.
std::string inUse(const MergeStop& stop) {
  const std::string index = baseName(stop.error().fileName);
  const std::string doing = stop.error().osCode == db::kIndexRedefined
                                ? "rebuilt its index " + index + " with another definition"
                                : "is writing its index " + index;
  return stop.table() + " is in use: another program " + doing + "; " +
         (beforeAnyPass(stop.reason()) ? "the merge stopped before any pass ran"
                                       : writtenBefore(stop));
}

// The cause's status text, its file named as the clerk sees it.
std::string shownStatus(rt::Error cause) {
  cause.fileName = rt::shownPath(cause.fileName);
  return db::StatusText(cause);
}

}  // namespace

MergeStop::MergeStop(StopReason reason, std::string table, const rt::Error& cause,
                     std::string fileName, std::string held)
    : error_(rt::makeError(genCodeOf(reason), "MERGE", "DoMerge", shownStatus(cause),
                           std::move(fileName))),
      cause_(cause.genCode),
      causeText_(cause.description),
      table_(std::move(table)),
      held_(std::move(held)),
      inTheWay_(merge::inTheWay(cause)) {
  error_.subCode = static_cast<int>(reason);
  error_.osCode = cause.osCode;
}

std::string StopLine(const MergeStop& stop) {
  const rt::Error& error = stop.error();
  const std::string& table = stop.table();
  rt::Error cause = error;
  cause.genCode = stop.causeCode();
  std::string line;
  if (stop.causeCode() == rt::EG_SHARED && anotherProgramWrites(error) && !table.empty())
    return "   Merge stopped: " + inUse(stop) + "; " + whatToDo(cause, table);
  switch (stop.reason()) {
    case StopReason::Locked:
      line = table + " is locked by another user" + lockedWhere(stop);
      cause.genCode = rt::EG_LOCK;
      break;
    case StopReason::NoRowAdded:
      line = "no row could be added to " + table + ", the table is locked by another user" +
             lockedWhere(stop);
      cause.genCode = rt::EG_LOCK;
      break;
    case StopReason::NotWritten:
      line = table + " could not be written" + why(stop);
      break;
    case StopReason::LiveNotOpen:
    case StopReason::IndexNotOpen:
      line = (isIndex(error.fileName) ? "the index " + baseName(error.fileName) + " of " + table
                                      : "the live table " + table) +
             " did not open" + why(stop);
      break;
    case StopReason::ArchiveNotOpen:
      if (!refusal(stop.causeCode(), error.osCode))
        return "   Merge stopped: the archive's " + baseName(error.fileName) + because(error);
      line = "the archive's " + baseName(error.fileName) + " did not open" + why(stop);
      break;
    case StopReason::NotSettled:
      line = table + " is not settled after an interrupted merge" +
             (refusal(stop.causeCode(), error.osCode)
                  ? why(stop)
                  : ": " + stop.cause() + " (" + baseName(error.fileName) + ")");
      break;
    case StopReason::Damaged:
      line = table + " cannot be written: " + stop.cause() + " (" + baseName(error.fileName) +
             "); " + writtenBefore(stop);
      break;
    case StopReason::AnotherMerge:
      return "   Merge stopped: another merge of this data folder is running; merge again when "
             "it has ended";
    case StopReason::FolderNotOpen: {
      line = "   Merge stopped: the data folder " + rt::shownPath(error.fileName) + " did not open";
      if (const auto refused = refusal(stop.causeCode(), error.osCode))
        return line + ": " + refused->what + " (" + rt::systemErrorText(error.osCode) + "); " +
               refused->toDo;
      return line + " (" + stop.cause() + ")";
    }
    case StopReason::Interrupted:
      return "   Merge stopped at the end of the batch it was writing: the window was closed; "
             "merge the archive again to finish it";
  }
  std::string advice = stop.inTheWay().empty() ? whatToDo(cause, table) : removing(stop.inTheWay());
  if (advice.empty() &&
      (stop.reason() == StopReason::NotWritten || stop.reason() == StopReason::NotSettled))
    advice = "merge again";
  return "   Merge stopped: " + line + (advice.empty() ? "" : "; " + advice);
}

std::string StopLine(const rt::Error& error) {
  std::string line = "   Merge stopped: " + error.description;
  if (!error.fileName.empty()) line += " (" + rt::shownPath(error.fileName) + ")";
  if (const std::string name = inTheWay(error); !name.empty())
    line += "; " + removing(name);
  else if (error.genCode == rt::EG_CORRUPTION || refusal(error.genCode, error.osCode))
    line += "; " + whatToDo(error, {});
  return line;
}

bool IsRefusal(const rt::Error& error) {
  return refusal(error.genCode, error.osCode).has_value();
}

std::string MergedLine(std::string_view pass) {
  return "   " + std::string(pass) + " Merged";
}

std::string MergedLine(std::string_view pass, int count) {
  return MergedLine(pass) + rt::Str(rt::Value(count), 6);
}

std::string SkippedLine(std::string_view pass, std::string_view reason) {
  return "   " + std::string(pass) + " NOT merged: " + std::string(reason);
}

rt::Error PassSkipped(std::string reason) {
  return rt::makeError(rt::EG_UNSUPPORTED, "MERGE", "DoMerge", std::move(reason));
}

std::string withResultsLine(std::string_view text, std::string_view line) {
  return std::string(text) + "\r\n" + std::string(line);
}

}  // namespace merge
