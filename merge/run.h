#pragma once
// One run of the merge: the twelve tables and the six passes over them.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "merge/engine.h"
#include "merge/folder_lock.h"
#include "merge/rows.h"
#include "platform/rt/error.h"
#include "platform/rt/result.h"
#include "tables/core/table_server.h"

namespace merge {

class MergeRun {
 public:
  MergeRun(MergeView& view, int year);
  ~MergeRun();
  MergeRun(const MergeRun&) = delete;
  MergeRun& operator=(const MergeRun&) = delete;

  // Opens the six live tables (liveFolder + their file names, or their own files in the data
  // folder when liveFolder is empty); takes the data folder's merge lock unless `held` holds it;
  // opens the six extracted copies and settles each live table left unsettled by an
  // interrupted merge. Throws MergeStop naming a table that does not open or settle, or when
  // another merge holds the folder.
  void Open(std::string_view workFolder, std::string_view liveFolder,
            const FolderLock* held = nullptr);

  // The passes, in this order; each closes the tables it used last.
  void PartNewPass();
  void PartialPass();
  void TaxesPass();
  void ExmptPass();
  void ArlmyrPass();
  void DavePass();

  // After a stop: the batches not yet written are dropped, so that the live tables and
  // Written() hold the batches that were written.
  void Abandon();

  // The line for an error that stopped the run outside its writes, once the run is abandoned:
  // a lock refused on a live table's file (a look-up in an index another program holds), the
  // file in use by another program or damaged, or a read or write of it the system refused,
  // names that table (and what the pass running had written to it).
  std::string StopLineFor(const rt::Error& error) const;

  // The results lines of passes that wrote nothing because of their tables.
  const std::vector<std::string>& Skipped() const { return skipped_; }
  // The rows each pass wrote, as far as the run went.
  const std::vector<PassRows>& Written() const { return written_; }

 private:
  using Slot = tables::Exchange;
  using enum tables::Exchange;
  using Table = std::unique_ptr<tables::TableServer>;

  // The label of a table's pass ("DaveYr"), the live table's name ("ARLMYR") and the pass's
  // counter caption ("Added Records from DaveYr- ").
  static std::string_view passOf(Slot slot);
  static std::string nameOf(Slot slot);
  static std::string counterCaption(Slot slot);
  // The position of a column, 0 when the table lacks it.
  static int column(const db::DbServer& server, const char* name);
  db::DbServer& live(Slot slot) { return *live_[slot]; }
  db::DbServer& copy(Slot slot) { return *copy_[slot]; }
  static void close(Table& table);
  void appendLine(std::string_view line);
  // Throws MergeStop when a live table did not open or one of its indexes did not.
  static void requireOpen(const tables::TableServer& live);
  // Runs a step of a live table's open; what it raises stops the merge for `reason`.
  template <class Step>
  void atOpen(Slot slot, StopReason reason, Step step);
  // Whether a pass that copies by position and looks rows up in `lookup` can write, or why not.
  rt::Result<> canWrite(Slot slot, const db::DbServer& lookup);
  // As canWrite, for a pass that appends rows only as far as the live table lacks them: the
  // live table's FILEKEY order becomes controlling.
  rt::Result<> canAppendMissing(Slot slot, const db::DbServer& lookup);
  // Appends the copy's current row (copied by `plan`) unless the live table holds as many
  // identical rows as the copy has shown so far.
  void appendMissing(Slot slot, int key, const std::vector<db::ColumnCopy>& plan,
                     MissingRows& rows);
  PassRows& startPass(Slot slot);
  // Records and shows why a pass writes nothing.
  void skip(Slot slot, std::string_view reason);
  // Shows that the pass merged, or why it wrote nothing.
  void report(Slot slot, const rt::Result<>& ready);
  // Between two rows of a pass that writes the live table `slot`: the pass's counter caption,
  // when it shows one (prefix), and the view's answer, each at most once a pace. Throws
  // MergeStop when the view asks to stop.
  void betweenRows(Slot slot, std::string_view prefix = {});
  // Shows the counter caption; false when it shows already.
  bool showCounter(std::string_view prefix);
  // At the end of a pass that walked rows: its last count.
  void showLastCount(std::string_view prefix);
  // The TAXES and EXMPT passes: append the current-year rows whose bill the live ARLMYR lacks.
  void appendNewBillRows(Slot slot);
  bool useDaveOrder();

  MergeView& view_;
  const int year_;
  std::unique_ptr<FolderLock> folderLock_;  // released after the tables are closed
  LiveWriter writer_;
  std::string savedCaption_;
  int counter_ = 0;
  int shown_ = -1;        // the counter in caption_
  std::string caption_;   // the last counter caption
  bool counted_ = false;  // the pass running has walked a row under its counter caption
  MergeView::Clock::time_point captionDue_ = MergeView::Clock::time_point::min();
  MergeView::Clock::time_point answerDue_;
  std::array<Table, tables::kExchangeCount> live_;
  std::array<Table, tables::kExchangeCount> copy_;
  std::vector<std::string> skipped_;
  std::vector<PassRows> written_;
  std::optional<Slot> pass_;  // the table the pass running writes
};

}  // namespace merge
