// One run of the merge: its tables, what every pass shares, and the passes of the partial
// payments, the levies and the exemptions.

#include "merge/run.h"

#include <filesystem>

#include "platform/rt/error.h"
#include "platform/rt/numbers.h"
#include "platform/rt/paths.h"
#include "platform/rt/symbol.h"
#include "tables/core/data_location.h"

namespace merge {

// Looks the name up through the server's FieldPos. Callers treat 0 as the column being absent, as
// canWrite does for FILEKEY and ArlmyrPass for its key and payment columns.
int MergeRun::column(const db::DbServer& server, const char* name) {
  return server.FieldPos(rt::Value(name));
}

std::string_view MergeRun::passOf(Slot slot) {
  return tables::PassLabel(tables::ExchangeTableOf(slot));
}

std::string MergeRun::nameOf(Slot slot) {
  return std::string(tables::LiveName(tables::ExchangeTableOf(slot)));
}

std::string MergeRun::counterCaption(Slot slot) {
  return "Added Records from " + std::string(passOf(slot)) + "- ";
}

MergeRun::MergeRun(MergeView& view, int year)
    : view_(view), year_(year), savedCaption_(view.Caption()), answerDue_(view.Now() + kViewPace) {}

// Tables still open after a stop.
MergeRun::~MergeRun() {
  // Pending batches are dropped before any table closes. A table that a pass closed already is
  // null, and close skips it.
  Abandon();
  for (auto* tables : {&live_, &copy_}) {
    for (Table& table : *tables) {
      // Each close is tried on its own, so one table's error does not leave the rest open.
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
      // Every live table still open gets its abort, even after another table's abort raised an
      // error.
      if (table) writer_.Abort(*table);
    } catch (const rt::RuntimeError&) {
      // the merge has stopped already and says so
    }
  }
}

// What a live table's open or settling raises (a read of an index another program is writing
// or locks, a damaged page) stops the merge naming the table.
template <class Step>
void MergeRun::atOpen(Slot slot, StopReason reason, Step step) {
  try {
    step();
  } catch (const rt::RuntimeError& e) {
    // A lock error always becomes Locked, whatever reason the caller gave, so another program
    // holding a file is reported as such. Any other runtime error takes the caller's reason.
    const bool locked = e.error().genCode == rt::EG_LOCK;
    throw MergeStop(locked ? StopReason::Locked : reason, nameOf(slot), e.error(),
                    e.error().fileName);
  }
}

void MergeRun::Open(std::string_view workFolder, std::string_view liveFolder,
                    const FolderLock* held) {
  // The folder's lock before any live table: a table's open rolls back a batch whose journal it
  // finds, and the batch may be another merge's, running.
  const std::string dataFolder =
      liveFolder.empty() ? tables::GetDaveDbfPath() : std::string(liveFolder);
  // The lock is taken on the host form of the folder, and a lock passed in by the caller is
  // compared against that same form.
  const std::filesystem::path folder = rt::hostPath(dataFolder);
  // When the caller already holds this folder's lock, no second lock is taken and folderLock_
  // stays null.
  if (!held || !held->holds(folder)) {
    folderLock_ = std::make_unique<FolderLock>(folder);
    // A lock held by another merge and a lock that could not be opened stop the run for different
    // reasons. Only the second carries the open error.
    if (folderLock_->heldElsewhere())
      throw MergeStop(StopReason::AnotherMerge, {}, {}, folder.string());
    if (!folderLock_->held())
      throw MergeStop(StopReason::FolderNotOpen, {}, folderLock_->openError(), dataFolder);
  }
  for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
    const int slot = table.part;
    const tables::TableSchema& schema = table.live;
    // An empty value lets the server use its own file in the data folder. Otherwise the folder and
    // the file name are joined with no separator added.
    const rt::Value name = liveFolder.empty()
                               ? rt::Value()
                               : rt::Value(std::string(liveFolder) + std::string(schema.fileName));
    atOpen(table.part, StopReason::LiveNotOpen, [&] {
      // Runs inside atOpen, so a runtime error from the open or from requireOpen stops the run as
      // LiveNotOpen, or as Locked.
      live_[slot] = std::make_unique<tables::TableServer>(schema, name, true, false);
      requireOpen(*live_[slot]);
    });
  }
  // The copies after the lock: a merge running holds them (opened exclusively).
  for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
    const int slot = table.part;
    const std::string file =
        std::string(workFolder) + tables::ArchiveFileName(table, tables::ArchiveFileUse::Merge);
    // The copies are opened with the live schema, from files in the work folder. A copy that does
    // not open stops the run as ArchiveNotOpen, naming the copy's class.
    copy_[slot] = std::make_unique<tables::TableServer>(table.live, file, false, true);
    if (!copy_[slot]->Used())
      throw MergeStop(StopReason::ArchiveNotOpen, copy_[slot]->className(),
                      copy_[slot]->LastError(), file);
  }
  // Settling comes last, once every live table and copy is open. A false answer or a runtime error
  // stops the run as NotSettled, or Locked for a lock error.
  for (const tables::ExchangeTable& table : tables::ExchangeTables())
    atOpen(table.part, StopReason::NotSettled, [&] {
      Table& live = live_[table.part];
      if (!live->Settle())
        throw MergeStop(StopReason::NotSettled, live->className(), live->LastError(),
                        live->LastError().fileName);
    });
}

std::string MergeRun::StopLineFor(const rt::Error& error) const {
  const bool locked = error.genCode == rt::EG_LOCK;
  const bool damaged = error.genCode == rt::EG_CORRUPTION;
  // Only lock, corruption and shared-use errors and refusals are tied to a table. Every other
  // error gets the plain line for the error.
  if (!locked && !damaged && error.genCode != rt::EG_SHARED && !IsRefusal(error))
    return StopLine(error);
  // Only the last component of the path is compared, without regard to case, against each live
  // table's file and index files.
  const std::string file = std::filesystem::path(error.fileName).filename().string();
  for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
    bool own = rt::iequals(file, table.live.fileName);
    for (const tables::IndexDef& index : table.live.indexes)
      own = own || rt::iequals(file, index.file);
    if (!own) continue;
    // A lock gives Locked, damage that is not a refusal gives Damaged, and the rest give
    // NotWritten. Example: a shared-use error on an index file of the table the running pass
    // writes gives NotWritten, with that pass's appended and updated counts.
    const StopReason reason = locked                         ? StopReason::Locked
                              : damaged && !IsRefusal(error) ? StopReason::Damaged
                                                             : StopReason::NotWritten;
    MergeStop stop(reason, nameOf(table.part), error, file);
    // startPass sets pass_ and appends the pass's rows together, so whenever pass_ names a table,
    // written_.back() holds that pass's counts.
    if (pass_ == table.part) stop.Wrote(written_.back().appended, written_.back().updated);
    return StopLine(stop);
  }
  return StopLine(error);
}

// A listed index that did not open would be left without the rows written now.
void MergeRun::requireOpen(const tables::TableServer& live) {
  if (!live.Used())
    throw MergeStop(StopReason::LiveNotOpen, live.className(), live.LastError(),
                    live.LastError().fileName);
  // Only the first failing index is reported, because the throw ends the loop. Its reason and
  // codes become the error the stop carries.
  for (const tables::IndexFailure& failure : live.IndexFailures()) {
    rt::Error cause;
    cause.description = failure.reason;
    cause.genCode = failure.genCode;
    cause.osCode = failure.osCode;
    throw MergeStop(StopReason::IndexNotOpen, live.className(), cause, failure.file);
  }
}

void MergeRun::close(Table& table) {
  if (!table) return;
  // The pointer is moved out before Close, so the slot is already null if Close raises, and the
  // destructor cannot close the table a second time.
  Table closing = std::move(table);
  closing->Close();
}

void MergeRun::appendLine(std::string_view line) {
  // The view's results are rewritten as the old text with the line added.
  view_.Results(withResultsLine(view_.Results(), line));
}

void MergeRun::skip(Slot slot, std::string_view reason) {
  std::string line = SkippedLine(passOf(slot), reason);
  appendLine(line);
  // The line both shows in the view and stays in Skipped().
  skipped_.push_back(std::move(line));
}

void MergeRun::report(Slot slot, const rt::Result<>& ready) {
  if (!ready.ok())
    skip(slot, ready.error().description);
  else
    appendLine(MergedLine(passOf(slot)));
}

rt::Result<> MergeRun::canWrite(Slot slot, const db::DbServer& lookup) {
  // The checks run in this order and the first failure is returned: matching layouts, a FILEKEY
  // column in the copy, an index open on the lookup table.
  if (rt::Result<> layouts = checkLayouts(live(slot), copy(slot)); !layouts.ok()) return layouts;
  if (column(copy(slot), "FILEKEY") == 0) return PassSkipped("the table has no column FILEKEY");
  if (lookup.IndexOrd() == 0)
    return PassSkipped("the live " + lookup.className() + " has no index open");
  return {};
}

rt::Result<> MergeRun::canAppendMissing(Slot slot, const db::DbServer& lookup) {
  if (rt::Result<> ready = canWrite(slot, lookup); !ready.ok()) return ready;
  // For the TAXES and EXMPT passes the lookup table is ARLMYR, while the FILEKEY order is set on
  // the pass's own live table, which appendMissing reads.
  const int order = fileKeyOrder(live(slot));
  if (order == 0)
    return PassSkipped("the live " + live(slot).className() + " has no index on FILEKEY");
  live(slot).SetOrder(rt::Value(order));
  return {};
}

PassRows& MergeRun::startPass(Slot slot) {
  // Every shown pass calls this once, even when it will be skipped, so Written() has an entry for
  // each pass that ran. The counter and the counted flag restart at zero.
  pass_ = slot;
  counter_ = 0;
  counted_ = false;
  PassRows& rows = written_.emplace_back(PassRows{std::string(passOf(slot))});
  writer_.Track(rows);
  return rows;
}

void MergeRun::appendMissing(Slot slot, int key, const std::vector<db::ColumnCopy>& plan,
                             MissingRows& rows) {
  db::DbServer& to = live(slot);
  db::DbServer& from = copy(slot);
  const std::string_view table = tables::LiveName(tables::ExchangeTableOf(slot));
  // Hold comes before the check for a missing row, so the check and any append fall in the same
  // batch.
  writer_.Hold(to, table);
  // MissingRows decides whether the live table still lacks this row. A row the live table already
  // holds as often as the copy has shown it is not appended again.
  if (!rows.missing(to, from, key, writer_.Batch())) return;
  writer_.Append(to, table);
  writer_.Write(to, table, [&] { to.CopyColumns(from, plan); });
  // Counts on the running pass's entry, which startPass appended last.
  ++written_.back().appended;
}

// Every caption is a change the desktop handles (a property of the window on X11): a caption
// per row floods it.
void MergeRun::betweenRows(Slot slot, std::string_view prefix) {
  const MergeView::Clock::time_point now = view_.Now();
  // The caption is only touched when a prefix is given, and its due time only moves when
  // showCounter really changed the caption.
  if (!prefix.empty()) {
    counted_ = true;
    if (now >= captionDue_ && showCounter(prefix)) captionDue_ = now + kViewPace;
  }
  // The view is asked at most once per pace. Example: a row reached before answerDue_ returns here
  // without asking.
  if (now < answerDue_ || !view_.Answers()) return;
  answerDue_ = now + kViewPace;
  if (!view_.Answer()) return;
  // The open batch is finished before the stop, so the rows written up to here stay in the live
  // table.
  writer_.Finish(live(slot), nameOf(slot));  // stops at the end of the batch it is in
  throw MergeStop(StopReason::Interrupted, nameOf(slot), {}, {});
}

bool MergeRun::showCounter(std::string_view prefix) {
  // shown_ starts at -1, so the first call always shows a caption. Later calls with the same count
  // and prefix change nothing.
  if (counter_ == shown_ && caption_.starts_with(prefix)) return false;
  caption_.assign(prefix);
  caption_ += rt::Str(rt::Value(counter_), 6);
  shown_ = counter_;
  view_.Caption(caption_);
  return true;
}

void MergeRun::showLastCount(std::string_view prefix) {
  // Shows the final count even when the last row came within the pace. A pass that walked no row
  // under its caption shows nothing.
  if (counted_) showCounter(prefix);
}

// Appends each current-year row of the copy as far as the live table lacks it, identical rows
// counted: a second merge of one archive adds nothing, distinct payments are kept.
void MergeRun::PartNewPass() {
  db::DbServer& from = copy(kPartNew);
  // startPass comes before the checks, so even a skipped pass has its entry in Written().
  startPass(kPartNew);
  const rt::Result<> ready = canAppendMissing(kPartNew, live(kPartNew));
  if (ready.ok()) {
    const int key = column(from, "FILEKEY");
    const std::vector<db::ColumnCopy> plan = byPosition(live(kPartNew), from);
    MissingRows rows;
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      if (keyYear(from.FieldBytes(key)) == year_) appendMissing(kPartNew, key, plan, rows);
      // Called for every row, including rows of other years, so a stop request is still heard
      // while rows are passed over.
      betweenRows(kPartNew);
    }
    writer_.Finish(live(kPartNew), nameOf(kPartNew));
  }
  // The copy closes before the results line and the live table after it.
  close(copy_[kPartNew]);
  report(kPartNew, ready);
  close(live_[kPartNew]);
}

void MergeRun::PartialPass() {
  db::DbServer& to = live(kPartial);
  db::DbServer& from = copy(kPartial);
  const std::string table = nameOf(kPartial);
  PassRows& rows = startPass(kPartial);
  // The lookup table here is the live table itself. No order is set, so SeekKey uses whatever
  // index is controlling, and canWrite only checks that one is open.
  const rt::Result<> ready = canWrite(kPartial, to);
  if (ready.ok()) {
    const int key = column(from, "FILEKEY");
    const std::vector<db::ColumnCopy> plan = byPosition(to, from);
    // A plan copying the FILEKEY column alone, used to create a new row before its full copy.
    const std::vector<db::ColumnCopy> keyOnly = ofColumns(to, from, {key});
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const std::string_view fileKey = from.FieldBytes(key);
      if (keyYear(fileKey) == year_) {
        writer_.Hold(to, table);
        const bool found = to.SeekKey(fileKey);
        // A key not found is first appended holding only the key. The same locked key check then
        // guards both a new row and a found row before the full copy.
        if (!found) {
          writer_.Append(to, table);
          writer_.Write(to, table, [&] { to.CopyColumns(from, keyOnly); });
        }
        if (writer_.LockedIf(to, table, [&] { return to.FieldBytes(key) == fileKey; })) {
          writer_.Write(to, table, [&] { to.CopyColumns(from, plan); });
          // A row found by the seek counts as updated, and an appended one as appended.
          ++(found ? rows.updated : rows.appended);
        }
      }
      betweenRows(kPartial);
    }
    // Ends the last batch before the tables close.
    writer_.Finish(to, table);
  }
  close(live_[kPartial]);
  close(copy_[kPartial]);
  report(kPartial, ready);
}

void MergeRun::TaxesPass() {
  appendNewBillRows(kTaxes);
}

void MergeRun::ExmptPass() {
  appendNewBillRows(kExmpt);
}

void MergeRun::appendNewBillRows(Slot slot) {
  db::DbServer& from = copy(slot);
  db::DbServer& bills = live(kArlmyr);
  const std::string caption = counterCaption(slot);
  PassRows& rows = startPass(slot);
  const rt::Result<> ready = canAppendMissing(slot, bills);
  if (ready.ok()) {
    const int key = column(from, "FILEKEY");
    const std::vector<db::ColumnCopy> plan = byPosition(live(slot), from);
    MissingRows missing;
    // A bill is looked up only when the key changes. Example: copy rows with keys A, A, B seek
    // ARLMYR twice, and a key that comes back later, after other keys, is looked up again.
    std::string bill;  // the key of the row before, and whether its bill is live
    bool billFound = false;
    for (from.GoTop(); !from.EoF(); from.Skip(1)) {
      const std::string_view fileKey = from.FieldBytes(key);
      if (keyYear(fileKey) == year_) {
        if (fileKey != bill) {  // a bill's levies follow one another
          bill.assign(fileKey);
          billFound = bills.SeekKey(fileKey);
        }
        // Rows of a bill that ARLMYR lacks are appended, as far as the live table lacks them, and
        // the caption's counter follows the appended count.
        if (!billFound) {
          appendMissing(slot, key, plan, missing);
          counter_ = rows.appended;
        }
      }
      betweenRows(slot, caption);
    }
    showLastCount(caption);
    writer_.Finish(live(slot), nameOf(slot));
  }
  close(live_[slot]);
  close(copy_[slot]);
  report(slot, ready);
  // Restores the caption the view had when the run was built.
  view_.Caption(savedCaption_);
}

}  // namespace merge
