// What the merge shows and asks of its view comes at a pace, whatever the number of rows: the
// counter caption, and the answers of a window, which may stop the merge between two batches.

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/db/servers/db_server.h"
#include "tests/merge/merge_rules.h"
#include "tests/support/fixed_clock.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A window's view on a clock that moves a millisecond at each reading (the merge reads it once
// a row): records when each caption showed and each answer was asked; stops at the answer
// `stopAt` (1 is the first).
class PacedView : public RecordingView {
 public:
  explicit PacedView(std::optional<std::size_t> stopAt = std::nullopt) : stopAt_(stopAt) {}
  Clock::time_point Now() const override { return now_ += 1ms; }
  void Caption(std::string_view text) override {
    RecordingView::Caption(text);
    shownAt.push_back(now_);
  }
  using RecordingView::Caption;
  bool Answers() const override { return true; }
  bool Answer() override {
    answeredAt.push_back(now_);
    return answeredAt.size() == stopAt_;
  }

  std::vector<Clock::time_point> shownAt;
  std::vector<Clock::time_point> answeredAt;

 private:
  mutable Clock::time_point now_{};
  std::optional<std::size_t> stopAt_;
};

class ViewPace : public MergeFixture {
 protected:
  merge::MergeOutcome mergeWith(merge::MergeView& view) {
    FixedClock clock([this] { return today; });
    merge::MergeEngine engine(view, work);
    return engine.DoMerge();
  }
};

// Each two times are at least a pace apart.
void expectPaced(const std::vector<merge::MergeView::Clock::time_point>& times) {
  for (std::size_t i = 1; i < times.size(); ++i)
    ASSERT_GE(times[i] - times[i - 1], merge::kViewPace) << "change " << i;
}

TEST_F(ViewPace, TheCounterOfAPassOf20000RowsChangesTenTimesASecondAndEndsOnTheLastCount) {
  constexpr int kParcels = 20'000;
  std::vector<Row> parcels;
  for (int number = 1; number <= kParcels; ++number)
    parcels.push_back({{"SWIS", "123456"},
                       {"SBLKEY", "P" + std::to_string(number)},
                       {"FILEKEY", parcelKey(number)}});
  addCopy(kDave, parcels);
  PacedView view;
  ASSERT_EQ(mergeWith(view), merge::MergeOutcome::Merged);

  // The pass's counter captions, then the saved caption (which the empty passes set back).
  const auto first = std::find_if(view.captions.begin(), view.captions.end(),
                                  [](const std::string& text) { return text != "Merge Files"; });
  ASSERT_NE(first, view.captions.end());
  EXPECT_EQ(view.captions.back(), "Merge Files");
  const std::vector<std::string> counter(first, view.captions.end() - 1);
  const std::vector<merge::MergeView::Clock::time_point> times(
      view.shownAt.begin() + (first - view.captions.begin()), view.shownAt.end() - 2);
  for (const std::string& caption : counter)
    ASSERT_TRUE(caption.starts_with("Added Records from Dave- ")) << caption;
  EXPECT_EQ(counter.front(), "Added Records from Dave-      1");
  EXPECT_EQ(counter.back(), "Added Records from Dave-  20000");
  // A pass of 20 seconds on this clock: the counter moves, at most ten times a second.
  EXPECT_GT(counter.size(), 150u);
  EXPECT_LE(counter.size(), 20'000 / 100 + 2u);
  expectPaced(times);  // the last count comes whenever the pass ends
  expectPaced(view.answeredAt);
  EXPECT_GT(view.answeredAt.size(), 150u);
  expectIndexesCurrent(kDave);
}

// Rows for every pass, 300 each: a stop between any two batches falls in one of them.
class StoppedMerge : public ViewPace {
 protected:
  StoppedMerge() {
    std::vector<Row> parcels, bills, levies, partials, payments;
    for (int number = 1; number <= 300; ++number) {
      parcels.push_back(parcel(number));
      bills.push_back(bill(number, "2015", {{"TRN", "P"}}));
      levies.push_back({{"FILEKEY", billKey(number, "2015")}, {"TAXAMT", number}});
      partials.push_back({{"FILEKEY", billKey(number, "2015")}, {"TELLER1", "T"}});
      payments.push_back({{"FILEKEY", billKey(number % 7, "2015")}, {"CASHAMT", number % 3}});
    }
    addCopy(kDave, parcels);
    addCopy(kArlmyr, bills);
    addCopy(kTaxes, levies);
    addCopy(kExmpt, {{"FILEKEY", billKey(1, "2015")}, {"EXMCODE", 1}});
    addCopy(kPartial, partials);
    addCopy(kPartNew, payments);
    addLive(kArlmyr, bill(5, "2015", {{"TRN", "C"}}));
    addLive(kPartial, partials[7]);
  }

  fs::path liveFolder() const { return root.drive('c') / "Taxes"; }
  void keep(const fs::path& to) const {
    fs::create_directories(to);
    for (const fs::directory_entry& file : fs::directory_iterator(liveFolder()))
      if (file.is_regular_file()) fs::copy_file(file, to / file.path().filename());
  }
  void restore(const fs::path& from) const {
    for (const fs::directory_entry& file : fs::directory_iterator(from))
      fs::copy_file(file, liveFolder() / file.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
  std::vector<std::vector<std::string>> tables() const {
    std::vector<std::vector<std::string>> rows;
    for (Exchange table : {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew})
      rows.push_back(liveTable(table));
    return rows;
  }
};

// Stopped at any answer, the merge keeps what it wrote, and the next merge ends with the
// tables of one merge that ran through.
TEST_F(StoppedMerge, AStopBetweenBatchesThenAMergeGivesTheTablesOfOneMerge) {
  const fs::path before = root.path() / "before";
  keep(before);
  ASSERT_EQ(merge(), merge::MergeOutcome::Merged);
  const auto merged = tables();
  // Answers come every 100 rows; the 15th after the last row.
  for (std::size_t stopAt = 1; stopAt <= 13; stopAt += 2) {
    SCOPED_TRACE("stopped at answer " + std::to_string(stopAt));
    restore(before);
    PacedView stopping(stopAt);
    ASSERT_EQ(mergeWith(stopping), merge::MergeOutcome::Stopped);
    EXPECT_EQ(stopping.answeredAt.size(), stopAt);
    EXPECT_TRUE(stopping.Results().ends_with(
        "\r\n   Merge stopped at the end of the batch it was writing: the window was closed; "
        "merge the archive again to finish it"))
        << stopping.Results();
    EXPECT_NE(tables(), merged);
    ASSERT_EQ(merge(), merge::MergeOutcome::Merged);
    EXPECT_EQ(tables(), merged);
    for (Exchange table : {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew})
      expectIndexesCurrent(table);
  }
}

}  // namespace
}  // namespace test
