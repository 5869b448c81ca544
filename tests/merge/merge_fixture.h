#pragma once
// A data folder with the six live tables and their indexes, a work folder for the extracted
// copies, and a view that records what the merge shows.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "merge/engine.h"
#include "platform/rt/value.h"
#include "tables/exchange.h"
#include "tests/support/temp_root.h"

namespace test {

class RecordingView : public merge::TextMergeView {
 public:
  RecordingView() : TextMergeView("Merge Files", "Results :\r\n\r\nTown.zip Extracted ") {}
  using TextMergeView::Caption;
  void Caption(std::string_view text) override {
    TextMergeView::Caption(text);
    captions.emplace_back(text);
  }
  void Busy(bool on) override { busy.push_back(on); }

  std::vector<std::string> captions;
  std::vector<bool> busy;
};

using Row = std::vector<std::pair<std::string, rt::Value>>;

using tables::Exchange;
using enum tables::Exchange;

class MergeFixture : public ::testing::Test {
 public:
  MergeFixture();
  ~MergeFixture() override;

  static const tables::TableSchema& schema(Exchange table);
  // Windows names of a live table and of its extracted copy.
  std::string liveFile(Exchange table) const;
  std::string copyFile(Exchange table) const;

  // Appends a row (optionally marked deleted) through the table class, so that the live
  // indexes stay current.
  void addLive(Exchange table, const Row& row, bool deleted = false);
  void addCopy(Exchange table, const Row& row, bool deleted = false);
  // Many rows at once.
  void addLive(Exchange table, const std::vector<Row>& rows);
  void addCopy(Exchange table, const std::vector<Row>& rows);
  // The live rows in record order: the named columns of each, trimmed and joined by "|",
  // after a "*" for a deleted row.
  std::vector<std::string> liveRows(Exchange table, const std::vector<std::string>& columns) const;
  // Every live row with every column.
  std::vector<std::string> liveTable(Exchange table) const;
  // Each index of the live table walks the records in the order of a fresh index built
  // with its key over the same data.
  void expectIndexesCurrent(Exchange table) const;

  merge::MergeOutcome merge();
  // The rows each pass of the last merge() wrote.
  std::vector<merge::PassRows> written;
  // Merges in a child process that ends at the n-th changing call of the first commit of
  // `journal` ("Taxes.jnl"), or of its roll-back where it stands already: killed there, or with
  // the power cut keeping `keep` of the unsynced writes (storage_faults.h); 0: it runs to its
  // end. The number of changing calls of that commit or roll-back, or 0 when it was cut.
  int mergeEndedAt(const std::string& journal, int at, bool powerCut, unsigned keep = 1);

  TempRoot root;
  std::string data = "C:\\Taxes\\";
  std::string work = "C:\\Taxes\\Merge\\Tmp\\";
  RecordingView view;
  rt::Date today = rt::Date::fromYmd(2015, 6, 1);

 private:
  void add(Exchange table, const std::string& file, const std::vector<Row>& rows, bool deleted);
  bool hideDeleted_;
  std::chrono::milliseconds waitBound_;
};

// A 26-character parcel key and the 32-character key of its bill.
std::string parcelKey(int parcel);
std::string billKey(int parcel, std::string_view year, std::string_view code = "01");

}  // namespace test
