#include "merge/run.h"

#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/file_spec.h"
#include "platform/rt/numbers.h"

namespace merge {
namespace {

// The ARLMYR columns that the payment update copies from a found bill, in this order.
constexpr const char* kPaymentColumns[] = {
    "PENALTY",   "INTEREST", "INTEREST5", "TOTALTAX", "PROTEST",  "PAID_FLAG", "PAID_TIME",
    "PAID_DATE", "TELLER",   "CASHAMT",   "CHECKAMT", "CHECKNO",  "BANKNAME",  "POST_DATE",
    "TRN",       "BATCH",    "TITLESRCH", "REDEMPT",  "CCARDAMT", "CCARDNO"};

std::string statusText(const db::DbServer& server) {
  const db::HyperLabel& status = server.Status();
  return status.Description().empty() ? status.Caption() : status.Description();
}

int column(const db::DbServer& server, const char* name) {
  return server.FieldPos(rt::Value(name));
}

}  // namespace

MergeRun::MergeRun(MergeView& view, int year)
    : view_(view), year_(year), savedCaption_(view.Caption()) {}

// Tables still open after a stop.
MergeRun::~MergeRun() {
  Abandon();
  for (auto* tables : {&live_, &copy_}) {
    for (Table& table : *tables) {
      try {
        close(table);
      } catch (const rt::RuntimeError&) {
        // the merge has stopped already and says so
      }
    }
  }
}

void MergeRun::Abandon() {
  for (Table& table : live_) {
    try {
      if (table) writer_.Abort(*table);
    } catch (const rt::RuntimeError&) {
      // the merge has stopped already and says so
    }
  }
}

void MergeRun::Open(std::string_view workFolder, std::string_view liveFolder) {
  for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
    const int slot = table.part;
    const tables::TableSchema& schema = table.live;
    const rt::Value name = liveFolder.empty()
                               ? rt::Value()
                               : rt::Value(std::string(liveFolder) + std::string(schema.fileName));
    live_[slot] = std::make_unique<tables::TableServer>(schema, name, true, false);
    requireOpen(*live_[slot]);
  }
  for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
    const int slot = table.part;
    const std::string extracted = ExtractedFileName(table);
    const std::string file = std::string(workFolder) + extracted;
    copy_[slot] = std::make_unique<tables::TableServer>(table.live, file, false, true);
    if (!copy_[slot]->Used())
      throw MergeStop("   Merge stopped: the archive's " + extracted + " did not open (" +
                      statusText(*copy_[slot]) + ")");
  }
}

// A listed index that did not open would be left without the rows written now.
void MergeRun::requireOpen(const tables::TableServer& live) {
  const std::string table = live.className();
  if (!live.Used())
    throw MergeStop("   Merge stopped: the live table " + table + " did not open (" +
                    statusText(live) + ")");
  for (const tables::IndexFailure& failure : live.IndexFailures()) {
    const rt::FileSpec file(failure.file);
    throw MergeStop("   Merge stopped: the index " + file.FileName() + file.Extension() + " of " +
                    table + " did not open (" + failure.reason + ")");
  }
}

void MergeRun::close(Table& table) {
  if (!table) return;
  Table closing = std::move(table);
  closing->Close();
}

void MergeRun::appendLine(std::string_view line) {
  view_.Results(withResultsLine(view_.Results(), line));
}

void MergeRun::skip(std::string_view name, std::string_view reason) {
  std::string line = "   " + std::string(name) + " NOT merged: " + std::string(reason);
  appendLine(line);
  skipped_.push_back(std::move(line));
}

std::string MergeRun::blocker(Slot slot, const db::DbServer& lookup) {
  if (std::string difference = layoutDifference(live(slot), copy(slot)); !difference.empty())
    return difference;
  if (column(copy(slot), "FILEKEY") == 0) return "the table has no column FILEKEY";
  if (lookup.IndexOrd() == 0) return "the live " + lookup.className() + " has no index open";
  return {};
}

std::string MergeRun::countedBlocker(Slot slot, const db::DbServer& lookup) {
  if (std::string reason = blocker(slot, lookup); !reason.empty()) return reason;
  const int order = fileKeyOrder(live(slot));
  if (order == 0) return "the live " + live(slot).className() + " has no index on FILEKEY";
  live(slot).SetOrder(rt::Value(order));
  return {};
}

PassRows& MergeRun::startPass(std::string_view name) {
  counter_ = 0;
  PassRows& rows = written_.emplace_back(PassRows{std::string(name)});
  writer_.Track(rows);
  return rows;
}

void MergeRun::appendMissing(Slot slot, int key, Occurrences& seen) {
  db::DbServer& to = live(slot);
  const RowValues row = rowValues(copy(slot));
  const std::string table = to.className();
  writer_.Hold(to, table);
  if (identicalRows(to, row, key) >= seen.next(row)) return;
  writer_.Append(to, table);
  writer_.Write(to, table, [&] { copyByPosition(to, row); });
  ++written_.back().appended;
}

// Rewritten after every row; the text is made again only when the counter moved.
void MergeRun::showCounter(std::string_view prefix) {
  if (counter_ != shown_ || !caption_.starts_with(prefix)) {
    caption_ = std::string(prefix) + rt::Str(rt::Value(counter_), 6);
    shown_ = counter_;
  }
  view_.Caption(caption_);
}

// Appends each current-year row of the copy as far as the live table lacks it, identical rows
// counted: a second merge of one archive adds nothing, distinct payments are kept.
void MergeRun::PartNewPass() {
  db::DbServer& from = copy(kPartNew);
  startPass("PartNew");
  const std::string reason = countedBlocker(kPartNew, live(kPartNew));
  if (reason.empty()) {
    const int key = column(from, "FILEKEY");
    Occurrences seen;
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const rt::Value fileKey = from.FieldGet(key);
      if (keyYear(fileKey.string()) == year_) appendMissing(kPartNew, key, seen);
    }
    writer_.Finish(live(kPartNew), "PARTNEW");
  }
  close(copy_[kPartNew]);
  if (reason.empty())
    appendLine("   PartNew Merged");
  else
    skip("PartNew", reason);
  close(live_[kPartNew]);
}

void MergeRun::PartialPass() {
  db::DbServer& to = live(kPartial);
  db::DbServer& from = copy(kPartial);
  PassRows& rows = startPass("Partial");
  const std::string reason = blocker(kPartial, to);
  if (reason.empty()) {
    const int key = column(from, "FILEKEY");
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const rt::Value fileKey = from.FieldGet(key);
      if (keyYear(fileKey.string()) != year_) continue;
      const RowValues row = rowValues(from);
      writer_.Hold(to, "PARTIAL");
      const bool found = to.Seek(fileKey);
      if (!found) {
        writer_.Append(to, "PARTIAL");
        writer_.Write(to, "PARTIAL", [&] { to.FieldPut(key, fileKey); });
      }
      if (writer_.LockedIf(to, "PARTIAL", [&] { return to.FieldGet(key) == fileKey; })) {
        writer_.Write(to, "PARTIAL", [&] { copyByPosition(to, row); });
        ++(found ? rows.updated : rows.appended);
      }
    }
    writer_.Finish(to, "PARTIAL");
  }
  close(live_[kPartial]);
  close(copy_[kPartial]);
  if (reason.empty())
    appendLine("   Partial Merged");
  else
    skip("Partial", reason);
}

void MergeRun::TaxesPass() {
  appendNewBillRows(kTaxes, "Taxes");
}

void MergeRun::ExmptPass() {
  appendNewBillRows(kExmpt, "Exmpt");
}

void MergeRun::appendNewBillRows(Slot slot, std::string_view name) {
  db::DbServer& from = copy(slot);
  db::DbServer& bills = live(kArlmyr);
  const std::string caption = "Added Records from " + std::string(name) + "- ";
  PassRows& rows = startPass(name);
  const std::string reason = countedBlocker(slot, bills);
  if (reason.empty()) {
    const int key = column(from, "FILEKEY");
    Occurrences seen;
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const rt::Value fileKey = from.FieldGet(key);
      if (keyYear(fileKey.string()) == year_) {
        bills.Seek(fileKey);
        if (!bills.Found()) {
          appendMissing(slot, key, seen);
          counter_ = rows.appended;
        }
      }
      showCounter(caption);
    }
    writer_.Finish(live(slot), live(slot).className());
  }
  close(live_[slot]);
  close(copy_[slot]);
  if (reason.empty())
    appendLine("   " + std::string(name) + " Merged");
  else
    skip(name, reason);
  view_.Caption(savedCaption_);
}

void MergeRun::ArlmyrPass() {
  db::DbServer& to = live(kArlmyr);
  db::DbServer& from = copy(kArlmyr);
  std::string reason = blocker(kArlmyr, to);
  std::vector<int> payment;
  for (const char* name : kPaymentColumns) payment.push_back(column(to, name));
  const int taxYr = column(from, "TAXYR");
  const int descCode = column(from, "DESCCODE");
  const int trn = column(to, "TRN");
  if (reason.empty() &&
      (taxYr == 0 || descCode == 0 || std::count(payment.begin(), payment.end(), 0)))
    reason = "the table lacks key or payment columns";
  PassRows& rows = startPass("DaveYr");
  if (reason.empty()) {
    const int fileKey = column(from, "FILEKEY");
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const std::string year = from.FieldGet(taxYr).string();
      if (textYear(year) == year_) {
        writer_.Hold(to, "ARLMYR");
        to.Seek(
            rt::Value(from.FieldGet(fileKey).string() + year + from.FieldGet(descCode).string()));
        if (!to.Found()) {
          const RowValues row = rowValues(from);
          writer_.Append(to, "ARLMYR");
          writer_.Write(to, "ARLMYR", [&] { copyByPosition(to, row); });
          ++rows.appended;
        } else if (writer_.LockedIf(to, "ARLMYR",
                                    [&] { return to.FieldGet(trn).string() != "C"; })) {
          RowValues paid;
          for (int i : payment) paid.push_back(from.FieldGet(i));
          writer_.Write(to, "ARLMYR", [&] {
            for (std::size_t i = 0; i < payment.size(); ++i) to.FieldPut(payment[i], paid[i]);
          });
          ++rows.updated;
        }
        counter_ = rows.appended + rows.updated;
      }
      showCounter("Added Records from DaveYr- ");
    }
    writer_.Finish(to, "ARLMYR");
  }
  close(copy_[kArlmyr]);
  if (reason.empty())
    appendLine("   DaveYr Merged" + rt::Str(rt::Value(counter_), 6));
  else
    skip("DaveYr", reason);
  view_.Caption(savedCaption_);
  close(live_[kArlmyr]);
}

// The parcel key order: "DaveKey" by name, else the order of "Arlmkey.ntx".
bool MergeRun::useDaveOrder() {
  db::DbServer& to = live(kDave);
  return to.SetOrder(rt::Value("DaveKey")) || to.SetOrder(rt::Value("Arlmkey"));
}

void MergeRun::DavePass() {
  db::DbServer& to = live(kDave);
  db::DbServer& from = copy(kDave);
  const ColumnsByName byName = columnsByName(to, from, "GISPID");
  const int key = column(from, "FILEKEY");  // a live column: byName has it
  std::string reason = byName.problem;
  if (reason.empty() && !useDaveOrder())
    reason = "the live DAVE has neither the order DaveKey nor Arlmkey.ntx";
  PassRows& rows = startPass("Dave");
  if (reason.empty()) {
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      writer_.Hold(to, "DAVE");
      to.Seek(from.FieldGet(key));
      if (!to.Found()) {
        const RowValues row = rowValues(from);
        writer_.Append(to, "DAVE");
        writer_.Write(to, "DAVE", [&] { copyByColumns(to, row, byName.columns); });
        counter_ = ++rows.appended;
      }
      showCounter("Added Records from Dave- ");
    }
    writer_.Finish(to, "DAVE");
  } else {
    skip("Dave", reason);
  }
  close(live_[kDave]);
  close(copy_[kDave]);
}

}  // namespace merge
