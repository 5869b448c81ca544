// The merge's results lines.

#include "merge/results_lines.h"

#include "platform/db/server_status.h"
#include "platform/rt/file_spec.h"
#include "platform/rt/numbers.h"

namespace merge {
namespace {

int genCodeOf(StopReason reason) {
  switch (reason) {
    case StopReason::Locked:
      return rt::EG_LOCK;
    case StopReason::NoRowAdded:
      return rt::EG_APPENDLOCK;
    case StopReason::NotWritten:
      return rt::EG_WRITE;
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
  if (stop.record() > 0) where += ", record " + std::to_string(stop.record());
  return where + ")";
}

std::string because(const rt::Error& error) {
  return " did not open (" + error.description + ")";
}

}  // namespace

MergeStop::MergeStop(StopReason reason, std::string table, const rt::Error& cause,
                     std::string fileName, int32_t record)
    : error_(rt::makeError(genCodeOf(reason), "MERGE", "DoMerge", db::StatusText(cause),
                           std::move(fileName))),
      table_(std::move(table)),
      record_(record) {
  error_.subCode = static_cast<int>(reason);
  error_.osCode = cause.osCode;
}

std::string StopLine(const MergeStop& stop) {
  const rt::Error& error = stop.error();
  const std::string& table = stop.table();
  std::string line;
  switch (stop.reason()) {
    case StopReason::Locked:
      line = table + " is locked by another user" + lockedWhere(stop);
      break;
    case StopReason::NoRowAdded:
      line = "no row could be added to " + table + ", the table is locked by another user";
      break;
    case StopReason::NotWritten:
      line = table + " could not be written (" + error.description + ")";
      break;
    case StopReason::LiveNotOpen:
      line = "the live table " + table + because(error);
      break;
    case StopReason::IndexNotOpen:
      line = "the index " + baseName(error.fileName) + " of " + table + because(error);
      break;
    case StopReason::ArchiveNotOpen:
      line = "the archive's " + baseName(error.fileName) + because(error);
      break;
  }
  return "   Merge stopped: " + line;
}

std::string StopLine(const rt::Error& error) {
  std::string line = "   Merge stopped: " + error.description;
  if (!error.fileName.empty()) line += " (" + error.fileName + ")";
  return line;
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

std::string withResultsLine(std::string_view text, std::string_view line) {
  return std::string(text) + "\r\n" + std::string(line);
}

}  // namespace merge
