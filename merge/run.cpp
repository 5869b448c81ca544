#include "merge/run.h"

#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/numbers.h"
#include "tables/core/table_files.h"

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

MergeRun::MergeRun(MergeView& view, int year, LockRetry retry)
    : view_(view), year_(year), writer_(retry), savedCaption_(view.Caption()) {}

// Tables still open after a stop.
MergeRun::~MergeRun() {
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

void MergeRun::Open(std::string_view workFolder, std::string_view liveFolder) {
  const auto schemas = tables::ExchangeTableSchemas();
  for (int slot = 0; slot < kSlots; ++slot) {
    const tables::TableSchema& schema = *schemas[slot];
    const rt::Value name = liveFolder.empty()
                               ? rt::Value()
                               : rt::Value(std::string(liveFolder) + std::string(schema.fileName));
    live_[slot] = std::make_unique<tables::TableServer>(schema, name, true, false);
    if (!live_[slot]->Used())
      throw MergeStop("   Merge stopped: the live table " + std::string(schema.className) +
                      " did not open (" + statusText(*live_[slot]) + ")");
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::string file = std::string(workFolder) + kExtractedFiles[slot];
    copy_[slot] = std::make_unique<tables::TableServer>(*schemas[slot], file, false, true);
    if (!copy_[slot]->Used())
      throw MergeStop("   Merge stopped: the archive's " + std::string(kExtractedFiles[slot]) +
                      " did not open (" + statusText(*copy_[slot]) + ")");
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
  if (!sameLayout(live(slot), copy(slot)))
    return "the archive's columns differ from the live table's";
  if (column(copy(slot), "FILEKEY") == 0) return "the table has no column FILEKEY";
  if (lookup.IndexOrd() == 0) return "the live " + lookup.className() + " has no index open";
  return {};
}

void MergeRun::showCounter(std::string_view prefix) {
  view_.Caption(std::string(prefix) + rt::Str(rt::Value(counter_), 6));
}

// Appends each current-year row of the copy for which the live table holds no row with the
// same FILEKEY and equal columns: a second merge of one archive adds nothing.
void MergeRun::PartNewPass() {
  db::DbServer& to = live(kPartNew);
  db::DbServer& from = copy(kPartNew);
  const std::string reason = blocker(kPartNew, to);
  if (reason.empty()) {
    const int key = column(from, "FILEKEY");
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const std::string fileKey = from.FieldGet(key).string();
      if (keyYear(fileKey) != year_ || holdsRow(to, from, key, fileKey)) continue;
      writer_.Append(to, "PARTNEW");
      writer_.Write(to, "PARTNEW", [&] { copyByPosition(to, from); });
    }
  }
  close(copy_[kPartNew]);
  if (reason.empty())
    appendLine("   PartNew Merged");
  else
    skip("PartNew", reason);
  close(live_[kPartNew]);
}

bool MergeRun::holdsRow(db::DbServer& live, db::DbServer& copy, int key,
                        const std::string& fileKey) {
  if (!live.Seek(rt::Value(fileKey))) return false;
  for (; !live.EoF() && live.FieldGet(key).string() == fileKey; live.Skip(1))
    if (sameRow(live, copy)) return true;
  return false;
}

void MergeRun::PartialPass() {
  db::DbServer& to = live(kPartial);
  db::DbServer& from = copy(kPartial);
  const std::string reason = blocker(kPartial, to);
  if (reason.empty()) {
    const int key = column(from, "FILEKEY");
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const rt::Value fileKey = from.FieldGet(key);
      if (keyYear(fileKey.string()) != year_) continue;
      if (!to.Seek(fileKey)) {
        writer_.Append(to, "PARTIAL");
        writer_.Write(to, "PARTIAL", [&] { to.FieldPut(key, fileKey); });
      }
      if (to.FieldGet(key) == fileKey)
        writer_.Write(to, "PARTIAL", [&] { copyByPosition(to, from); });
    }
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
  db::DbServer& to = live(slot);
  db::DbServer& from = copy(slot);
  db::DbServer& bills = live(kArlmyr);
  const std::string table(to.className());
  const std::string caption = "Added Records from " + std::string(name) + "- ";
  const std::string reason = blocker(slot, bills);
  counter_ = 0;
  if (reason.empty()) {
    const int key = column(from, "FILEKEY");
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const rt::Value fileKey = from.FieldGet(key);
      if (keyYear(fileKey.string()) == year_) {
        bills.Seek(fileKey);
        if (!bills.Found()) {
          writer_.Append(to, table);
          writer_.Write(to, table, [&] { copyByPosition(to, from); });
          ++counter_;
        }
      }
      showCounter(caption);
    }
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
  counter_ = 0;
  if (reason.empty()) {
    const int fileKey = column(from, "FILEKEY");
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const std::string year = from.FieldGet(taxYr).string();
      if (textYear(year) == year_) {
        to.Seek(
            rt::Value(from.FieldGet(fileKey).string() + year + from.FieldGet(descCode).string()));
        if (!to.Found()) {
          writer_.Append(to, "ARLMYR");
          writer_.Write(to, "ARLMYR", [&] { copyByPosition(to, from); });
          ++counter_;
        } else if (to.FieldGet(trn).string() != "C") {
          bool updated = false;
          writer_.Write(to, "ARLMYR", [&] {
            if (to.FieldGet(trn).string() == "C") return;  // closed meanwhile by another user
            for (int i : payment) to.FieldPut(i, from.FieldGet(i));
            updated = true;
          });
          counter_ += updated;
        }
      }
      showCounter("Added Records from DaveYr- ");
    }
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
  const auto columns = columnsByName(to, from, "GISPID");
  const int key = column(from, "FILEKEY");
  std::string reason;
  if (!columns || key == 0)
    reason = "the archive lacks columns of the live table";
  else if (!useDaveOrder())
    reason = "the live DAVE has neither the order DaveKey nor Arlmkey.ntx";
  counter_ = 0;
  if (reason.empty()) {
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      to.Seek(from.FieldGet(key));
      if (!to.Found()) {
        writer_.Append(to, "DAVE");
        writer_.Write(to, "DAVE", [&] { copyByColumns(to, from, *columns); });
        ++counter_;
      }
      showCounter("Added Records from Dave- ");
    }
  } else {
    skip("Dave", reason);
  }
  close(live_[kDave]);
  close(copy_[kDave]);
}

}  // namespace merge
