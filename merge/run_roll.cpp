// The roll passes of the merge: the bills (ARLMYR, with the payments of known ones) and the
// parcels (DAVE).

#include <algorithm>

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
  // Each current-year row of the copy is looked up in ARLMYR by FILEKEY, TAXYR and DESCCODE. A
  // missing bill is appended in full. A found bill whose TRN is not "C" gets only the payment
  // columns, and a bill whose TRN is "C" stays as it is.
  db::DbServer& to = live(kArlmyr);
  db::DbServer& from = copy(kArlmyr);
  const std::string table = nameOf(kArlmyr);
  rt::Result<> ready = canWrite(kArlmyr, to);
  std::vector<int> payment;
  // Positions are taken from the live table, in the order of kPaymentColumns. A 0 marks a column
  // the live table lacks.
  for (const char* name : kPaymentColumns) payment.push_back(column(to, name));
  const int taxYr = column(from, "TAXYR");
  const int descCode = column(from, "DESCCODE");
  const int trn = column(to, "TRN");
  // A single missing key or payment column skips the whole pass, but only when canWrite has not
  // already given a reason.
  if (ready.ok() && (taxYr == 0 || descCode == 0 || std::count(payment.begin(), payment.end(), 0)))
    ready = PassSkipped("the table lacks key or payment columns");
  const std::string caption = counterCaption(kArlmyr);
  PassRows& rows = startPass(kArlmyr);
  if (ready.ok()) {
    const int fileKey = column(from, "FILEKEY");
    // The layouts agree: a payment column of the copy has the live one's number.
    const std::vector<db::ColumnCopy> plan = byPosition(to, from);
    const std::vector<db::ColumnCopy> paid = ofColumns(to, from, payment);
    std::string key;
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const std::string_view year = from.FieldBytes(taxYr);
      // The year is read from the TAXYR text rather than from the key.
      if (textYear(year) == year_) {
        writer_.Hold(to, table);
        // The seek key joins the three fields' bytes as they stand, with no separator. The same
        // string is reused for every row.
        key.assign(from.FieldBytes(fileKey));
        key += year;
        key += from.FieldBytes(descCode);
        to.SeekKey(key);
        if (!to.Found()) {
          writer_.Append(to, table);
          writer_.Write(to, table, [&] { to.CopyColumns(from, plan); });
          ++rows.appended;
        } else if (writer_.LockedIf(to, table, [&] { return to.FieldBytes(trn) != "C"; })) {
          writer_.Write(to, table, [&] { to.CopyColumns(from, paid); });
          ++rows.updated;
        }
        // The caption's counter counts appended and updated bills together.
        counter_ = rows.appended + rows.updated;
      }
      betweenRows(kArlmyr, caption);
    }
    showLastCount(caption);
    writer_.Finish(to, table);
  }
  close(copy_[kArlmyr]);
  // The merged line carries the count. A skipped pass shows its reason instead, and its counter
  // stays at zero from startPass.
  if (!ready.ok())
    skip(kArlmyr, ready.error().description);
  else
    appendLine(MergedLine(passOf(kArlmyr), counter_));
  view_.Caption(savedCaption_);
  close(live_[kArlmyr]);
}

// The parcel key order: "DaveKey" by name, else the order of "Arlmkey.ntx".
bool MergeRun::useDaveOrder() {
  db::DbServer& to = live(kDave);
  // The first order that SetOrder accepts is kept. When neither is accepted the pass is skipped.
  return to.SetOrder(rt::Value("DaveKey")) || to.SetOrder(rt::Value("Arlmkey"));
}

void MergeRun::DavePass() {
  db::DbServer& to = live(kDave);
  db::DbServer& from = copy(kDave);
  const std::string table = nameOf(kDave);
  const rt::Result<std::vector<int>> byName = columnsByName(to, from, "GISPID");
  const int key = column(from, "FILEKEY");  // a live column: byName has it
  // The error from matching columns by name becomes the pass's skip reason.
  rt::Result<> ready = byName.ok() ? rt::Result<>() : byName.error();
  if (ready.ok() && !useDaveOrder())
    ready = PassSkipped("the live " + table + " has neither the order DaveKey nor Arlmkey.ntx");
  const std::string caption = counterCaption(kDave);
  PassRows& rows = startPass(kDave);
  if (ready.ok()) {
    const std::vector<db::ColumnCopy> plan = to.CopyPlan(from, byName.value());
    // No year filter here: every row of the copy is looked up by FILEKEY. A parcel not found is
    // appended, and a parcel found is left unchanged.
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      writer_.Hold(to, table);
      to.SeekKey(from.FieldBytes(key));
      if (!to.Found()) {
        writer_.Append(to, table);
        writer_.Write(to, table, [&] { to.CopyColumns(from, plan); });
        counter_ = ++rows.appended;
      }
      betweenRows(kDave, caption);
    }
    showLastCount(caption);
    writer_.Finish(to, table);
  } else {
    // Only a skip adds a results line here. A successful pass adds none.
    skip(kDave, ready.error().description);
  }
  close(live_[kDave]);
  close(copy_[kDave]);
}

}  // namespace merge
