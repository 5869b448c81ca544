// The roll passes of the merge: the bills (ARLMYR, with the payments of known ones) and the
// parcels (DAVE).

#include <algorithm>
#include <optional>

#include "merge/run.h"
#include "platform/rt/numbers.h"

namespace merge {
namespace {

// The ARLMYR columns that the payment update copies from a found bill, in this order.
constexpr const char* kPaymentColumns[] = {
    "PENALTY",   "INTEREST", "INTEREST5", "TOTALTAX", "PROTEST",  "PAID_FLAG", "PAID_TIME",
    "PAID_DATE", "TELLER",   "CASHAMT",   "CHECKAMT", "CHECKNO",  "BANKNAME",  "POST_DATE",
    "TRN",       "BATCH",    "TITLESRCH", "REDEMPT",  "CCARDAMT", "CCARDNO"};

}  // namespace

void MergeRun::ArlmyrPass() {
  db::DbServer& to = live(kArlmyr);
  db::DbServer& from = copy(kArlmyr);
  const std::string table = nameOf(kArlmyr);
  std::optional<std::string> reason = blocker(kArlmyr, to);
  std::vector<int> payment;
  for (const char* name : kPaymentColumns) payment.push_back(column(to, name));
  const int taxYr = column(from, "TAXYR");
  const int descCode = column(from, "DESCCODE");
  const int trn = column(to, "TRN");
  if (!reason && (taxYr == 0 || descCode == 0 || std::count(payment.begin(), payment.end(), 0)))
    reason = "the table lacks key or payment columns";
  const std::string caption = counterCaption(kArlmyr);
  PassRows& rows = startPass(kArlmyr);
  if (!reason) {
    const int fileKey = column(from, "FILEKEY");
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const std::string year = from.FieldGet(taxYr).string();
      if (textYear(year) == year_) {
        writer_.Hold(to, table);
        to.Seek(
            rt::Value(from.FieldGet(fileKey).string() + year + from.FieldGet(descCode).string()));
        if (!to.Found()) {
          const RowValues row = rowValues(from);
          writer_.Append(to, table);
          writer_.Write(to, table, [&] { copyByPosition(to, row); });
          ++rows.appended;
        } else if (writer_.LockedIf(to, table, [&] { return to.FieldGet(trn).string() != "C"; })) {
          RowValues paid;
          for (int i : payment) paid.push_back(from.FieldGet(i));
          writer_.Write(to, table, [&] {
            for (std::size_t i = 0; i < payment.size(); ++i) to.FieldPut(payment[i], paid[i]);
          });
          ++rows.updated;
        }
        counter_ = rows.appended + rows.updated;
      }
      showCounter(caption);
    }
    writer_.Finish(to, table);
  }
  close(copy_[kArlmyr]);
  if (reason)
    skip(kArlmyr, *reason);
  else
    appendLine(MergedLine(passOf(kArlmyr), counter_));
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
  const std::string table = nameOf(kDave);
  const ColumnsByName byName = columnsByName(to, from, "GISPID");
  const int key = column(from, "FILEKEY");  // a live column: byName has it
  std::optional<std::string> reason = byName.problem;
  if (!reason && !useDaveOrder())
    reason = "the live " + table + " has neither the order DaveKey nor Arlmkey.ntx";
  const std::string caption = counterCaption(kDave);
  PassRows& rows = startPass(kDave);
  if (!reason) {
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      writer_.Hold(to, table);
      to.Seek(from.FieldGet(key));
      if (!to.Found()) {
        const RowValues row = rowValues(from);
        writer_.Append(to, table);
        writer_.Write(to, table, [&] { copyByColumns(to, row, byName.columns); });
        counter_ = ++rows.appended;
      }
      showCounter(caption);
    }
    writer_.Finish(to, table);
  } else {
    skip(kDave, *reason);
  }
  close(live_[kDave]);
  close(copy_[kDave]);
}

}  // namespace merge
