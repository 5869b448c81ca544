#pragma once
// The six-table merge of one extracted town archive into the live tables.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "merge/folder_lock.h"
#include "merge/results_lines.h"
#include "tables/exchange.h"

namespace merge {

// The counter caption changes at most once a pace (the last count always shows when a pass
// ends), and the view answers its user at most once a pace.
inline constexpr std::chrono::milliseconds kViewPace{100};

// What the merge shows while it runs: the merge window's caption, its results text and the
// mouse pointer.
class MergeView {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~MergeView() = default;
  virtual std::string Caption() const = 0;
  virtual void Caption(std::string_view text) = 0;
  virtual std::string Results() const = 0;
  virtual void Results(std::string_view text) = 0;
  virtual void Busy(bool on) = 0;
  // The clock of the pace.
  virtual Clock::time_point Now() const { return Clock::now(); }
  // Whether a user waits on the view while the merge runs (a window).
  virtual bool Answers() const { return false; }
  // Between two rows, at most once a pace, of a view that answers: the view answers what its
  // user asked meanwhile at once, waiting for nothing (a window paints and takes a close with
  // its input held off), while the batch being written holds its locks; the batches stay as
  // the merge would make them without a view. True stops the merge at the end of the batch it
  // is in: that batch is written, the tables keep the batches written, and a next merge goes
  // on from them.
  virtual bool Answer() { return false; }
};

// Keeps the caption and the results text in memory, for merges without a window.
class TextMergeView : public MergeView {
 public:
  explicit TextMergeView(std::string caption = {}, std::string results = {})
      : caption_(std::move(caption)), results_(std::move(results)) {}
  std::string Caption() const override { return caption_; }
  void Caption(std::string_view text) override { caption_ = text; }
  std::string Results() const override { return results_; }
  void Results(std::string_view text) override { results_ = text; }
  void Busy(bool) override {}

 private:
  std::string caption_;
  std::string results_;
};

// The live rows one pass wrote: appended, and found rows overwritten or updated.
struct PassRows {
  std::string pass;
  int appended = 0;
  int updated = 0;
};

enum class MergeOutcome {
  Merged,        // every pass ran: "   File Merged"
  PartlyMerged,  // a pass wrote nothing because of its tables; its lines say why
  MissingFiles,  // an extracted table is missing: nothing opened
  Stopped,       // a table did not open, a lock stayed refused or a write failed
};

class MergeEngine {
 public:
  // workFolder holds the archive's extracted tables and ends in a separator. The live tables
  // are the table classes' own files in the data folder, or those of liveFolder when given.
  // held: the data folder's merge lock, taken by the caller before it filled the work folder;
  // the merge takes it itself otherwise.
  MergeEngine(MergeView& view, std::string workFolder, std::string liveFolder = {},
              const FolderLock* held = nullptr);

  // Busy pointer, the six passes (or "   MISSING FILES"), results text, standard pointer.
  MergeOutcome DoMerge();
  // The rows each pass of the last DoMerge wrote, in pass order.
  const std::vector<PassRows>& Written() const { return written_; }

 private:
  // How the passes ended: the line that stopped them, if one did, and the lines of the passes
  // that wrote nothing.
  struct PassesEnd {
    std::optional<std::string> stop;
    std::vector<std::string> skipped;
  };

  MergeOutcome merge();
  bool extracted() const;
  // Opens the tables and runs the passes.
  PassesEnd runPasses(int year);

  MergeView& view_;
  std::string workFolder_;
  std::string liveFolder_;
  const FolderLock* held_;
  std::vector<PassRows> written_;
};

}  // namespace merge
