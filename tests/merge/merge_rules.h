#pragma once
// Rows that show each rule of the merge passes, and the live tables one merge of them gives.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/merge/merge_fixture.h"

namespace test {

using merge::MergeOutcome;

inline const std::string kSaved = "Results :\r\n\r\nTown.zip Extracted ";

inline Row bill(int parcel, std::string_view year, Row more = {}) {
  Row row = {{"FILEKEY", parcelKey(parcel)}, {"TAXYR", std::string(year)}, {"DESCCODE", "01"}};
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

inline Row parcel(int number, Row more = {}) {
  Row row = {{"SWIS", "123456"},
             {"SBLKEY", "P" + std::to_string(number)},
             {"FILEKEY", parcelKey(number)},
             {"BILL_NO", number}};
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

// Rows that show each rule of the passes. Parcels: 1 and 2 exist (2 with a bill marked "C"),
// 3 is new, 4's live bill is deleted, 5 has only a bill of another year, 6 is deleted in the
// archive.
class MergeRules : public MergeFixture {
 protected:
  MergeRules() {
    addLive(kDave, parcel(1, {{"OWN1", "LIVE OWNER"}}));
    addCopy(kDave, parcel(1, {{"OWN1", "ARCHIVE OWNER"}}));
    addCopy(kDave, parcel(3, {{"OWN1", "NEW OWNER"}, {"GISPID", 999}}));
    addCopy(kDave, parcel(6), true);

    addLive(kArlmyr, bill(1, "2015", {{"DESC1", "LIVE"}, {"TRN", " "}}));
    addLive(kArlmyr, bill(2, "2015", {{"PENALTY", 1.0}, {"TRN", "C"}}));
    addLive(kArlmyr, bill(4, "2015"), true);
    addCopy(kArlmyr, bill(1, "2015", {{"DESC1", "ARCHIVE"}, {"PENALTY", 5.25}, {"TRN", "P"}}));
    addCopy(kArlmyr, bill(2, "2015", {{"PENALTY", 9.0}, {"TRN", "P"}}));
    addCopy(kArlmyr, bill(3, "2015", {{"DESC1", "NEW BILL"}, {"PENALTY", 2.0}}));
    addCopy(kArlmyr, bill(4, "2015", {{"DESC1", "AGAIN"}}));
    addCopy(kArlmyr, bill(5, "2014", {{"DESC1", "OLD YEAR"}}));
    addCopy(kArlmyr, bill(6, "2015"), true);

    addLive(kTaxes, {{"FILEKEY", billKey(1, "2015")}, {"TAXAMT", 10.0}});
    for (auto [key, amount] : {std::pair{billKey(1, "2015"), 11.0},
                               {billKey(3, "2015"), 20.0},
                               {billKey(4, "2015"), 40.0},
                               {billKey(5, "2014"), 50.0}})
      addCopy(kTaxes, {{"FILEKEY", key}, {"TAXAMT", amount}});
    addCopy(kTaxes, {{"FILEKEY", billKey(6, "2015")}, {"TAXAMT", 60.0}}, true);

    addCopy(kExmpt, {{"FILEKEY", billKey(1, "2015")}, {"EXMCODE", 1}});
    addCopy(kExmpt, {{"FILEKEY", billKey(3, "2015")}, {"EXMCODE", 41101}});
    addCopy(kExmpt, {{"FILEKEY", billKey(5, "2014")}, {"EXMCODE", 5}});

    addLive(kPartial, {{"FILEKEY", billKey(1, "2015")}, {"TELLER1", "OLD"}, {"BILLAMT2", 7.0}});
    addCopy(kPartial, {{"FILEKEY", billKey(1, "2015")}, {"TELLER1", "NEW"}});
    addCopy(kPartial, {{"FILEKEY", billKey(3, "2015")}, {"TELLER1", "ABC"}, {"BILLAMT1", 3.5}});
    addCopy(kPartial, {{"FILEKEY", billKey(5, "2014")}, {"TELLER1", "OLD"}});

    addLive(kPartNew, {{"FILEKEY", billKey(1, "2015")}, {"TELLER", "T1"}, {"CASHAMT", 50.0}});
    addCopy(kPartNew, {{"FILEKEY", billKey(1, "2015")}, {"TELLER", "T1"}, {"CASHAMT", 50.0}});
    addCopy(kPartNew, {{"FILEKEY", billKey(1, "2015")}, {"TELLER", "T1"}, {"CASHAMT", 60.0}});
    addCopy(kPartNew, {{"FILEKEY", billKey(3, "2015")}, {"TELLER", "T2"}});
    addCopy(kPartNew, {{"FILEKEY", billKey(5, "2014")}, {"TELLER", "T5"}});
  }

  bool captionShown(const std::string& text) const {
    return std::find(view.captions.begin(), view.captions.end(), text) != view.captions.end();
  }

  void expectMergedTables() {
    EXPECT_EQ(liveRows(kDave, {"SBLKEY", "OWN1", "GISPID"}),
              (std::vector<std::string>{"P1|LIVE OWNER|0", "P3|NEW OWNER|0"}));
    EXPECT_EQ(
        liveRows(kArlmyr, {"FILEKEY", "DESC1", "PENALTY", "TRN"}),
        (std::vector<std::string>{"123456P1|LIVE|5.25|P", "123456P2||1.00|C", "*123456P4||0.00|",
                                  "123456P3|NEW BILL|2.00|", "123456P4|AGAIN|0.00|"}));
    EXPECT_EQ(liveRows(kTaxes, {"TAXAMT"}), (std::vector<std::string>{"10.00", "20.00", "40.00"}));
    EXPECT_EQ(liveRows(kExmpt, {"EXMCODE"}), (std::vector<std::string>{"41101"}));
    EXPECT_EQ(liveRows(kPartial, {"FILEKEY", "TELLER1", "BILLAMT1", "BILLAMT2"}),
              (std::vector<std::string>{billKey(1, "2015") + "|NEW|0.00|0.00",
                                        billKey(3, "2015") + "|ABC|3.50|0.00"}));
    EXPECT_EQ(liveRows(kPartNew, {"TELLER", "CASHAMT"}),
              (std::vector<std::string>{"T1|50.00", "T1|60.00", "T2|0.00"}));
    for (Exchange table : {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew})
      expectIndexesCurrent(table);
  }
};

}  // namespace test
