/*
 * Tests the file list widget. FillUsing loads rows into columns for name, extension, size and
 * date, and keeps a sortable value beside each shown text. ColumnName sorts by the named column,
 * reversing on a repeated click. Compare orders values under the current direction, and
 * CurrentItemNo reads and sets a 1-based selection. Filling does not re-sort, and the selection
 * follows its row through a sort.
 */
#include "transfer/ftp_client/my_list_view.h"

#include <gtest/gtest.h>

#include "platform/gui/text.h"
#include "platform/rt/dates.h"
#include "platform/rt/switches.h"

namespace transfer {
namespace {

// A fixed date, so the date column's shown text can be predicted.
const rt::Date kDay = rt::Date::fromYmd(2025, 6, 1);

// Covers a parent row, a folder, a name without a dot, one with two dots, one starting with a dot,
// and one holding brackets.
std::vector<ListRow> sampleRows() {
  return {
      {"[..]", std::nullopt, kDay, "10:00:00", "D"},
      {"[docs]", std::nullopt, kDay, "11:00:00", "D"},
      {"readme", 10, kDay, "12:00:00", "A"},
      {"archive.tar.gz", 5000, kDay, "09:00:00", "A"},
      {".profile", 7, kDay, "08:00:00", "A"},
      {"a[1].txt", 1, kDay, "07:00:00", "A"},
  };
}

// The whole names in the order shown.
std::vector<std::string> order(const MyListView& list) {
  // Reads column 0's stored value, the whole name, rather than the shown text, which may lack the
  // extension.
  std::vector<std::string> names;
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    names.push_back(std::get<std::string>(MyListView::Value(*list.topLevelItem(i), 0)));
  return names;
}

TEST(MyListView, ShowsNameExtensionAndSizeAndKeepsValuesBeside) {
  MyListView list;
  list.FillUsing(sampleRows());
  struct Shown {
    const char *name, *ext, *size;
  };
  // "archive.tar.gz" splits at its first dot into "archive" and "tar.gz", and ".profile" shows an
  // empty name. "a[1].txt" and the bracketed rows stay whole. Folders show "<Dir>" as their size.
  const Shown expected[] = {{"[..]", "", "<Dir>"}, {"[docs]", "", "<Dir>"},
                            {"readme", "", "10"},  {"archive", "tar.gz", "5000"},
                            {"", "profile", "7"},  {"a[1].txt", "", "1"}};
  ASSERT_EQ(list.topLevelItemCount(), 6);
  for (int i = 0; i < 6; ++i) {
    const QTreeWidgetItem& item = *list.topLevelItem(i);
    EXPECT_EQ(item.text(0), expected[i].name);
    EXPECT_EQ(item.text(1), expected[i].ext);
    EXPECT_EQ(item.text(2), expected[i].size);
    EXPECT_EQ(item.text(3), gui::toQString(rt::DToC(kDay)));
    EXPECT_EQ(MyListView::Value(item, 1), MyListView::SortValue(std::string(expected[i].ext)));
  }
  EXPECT_EQ(MyListView::Value(*list.topLevelItem(4), 0), MyListView::SortValue(".profile"));
  // A folder's stored size is 0, which is why folders come first when sorting by size ascending.
  EXPECT_EQ(MyListView::Value(*list.topLevelItem(0), 2), MyListView::SortValue(int64_t{0}));
  EXPECT_EQ(list.headerItem()->text(5), "Attr");
  EXPECT_EQ(list.headerItem()->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
}

TEST(MyListView, HeaderClicksSortAscendingThenReverse) {
  MyListView list;
  list.FillUsing(sampleRows());
  // The first click on a new column sorts ascending. Folders (0) come first, then 1, 7, 10 and
  // 5000.
  list.ColumnName("Size");
  EXPECT_EQ(order(list), (std::vector<std::string>{"[..]", "[docs]", "a[1].txt", ".profile",
                                                   "readme", "archive.tar.gz"}));
  list.ColumnName("Size");
  EXPECT_EQ(order(list).front(), "archive.tar.gz");
  // Moving to another column starts ascending again, so the earliest time, 07:00:00, comes first.
  list.ColumnName("Time");
  EXPECT_EQ(order(list).front(), "a[1].txt");

  MyListView fresh;  // counts as sorted by name ascending: the first click reverses
  fresh.FillUsing(sampleRows());
  fresh.ColumnName("Name");
  // Descending byte order puts "readme" first and ".profile" last, with "a[1].txt" after "archive"
  // because "[" is below "r".
  EXPECT_EQ(order(fresh), (std::vector<std::string>{"readme", "archive.tar.gz", "a[1].txt",
                                                    "[docs]", "[..]", ".profile"}));
  // Column names match regardless of case, so this is a second click on Name and turns the order
  // ascending again.
  fresh.ColumnName("name");
  EXPECT_EQ(order(fresh).front(), ".profile");

  // Attr orders nothing: the rows keep their order.
  fresh.FillUsing(sampleRows());
  fresh.ColumnName("Attr");
  EXPECT_EQ(order(fresh).front(), "[..]");
  EXPECT_EQ(order(fresh).back(), "a[1].txt");
}

TEST(MyListView, DatesSortAsTheirShownText) {
  // Saves the date format so it can be restored at the end, keeping later tests unaffected.
  const std::string format = rt::SetDateFormat();
  rt::SetDateFormat("MM/DD/YYYY");
  MyListView list;
  list.FillUsing({{"new", 1, rt::Date::fromYmd(2026, 1, 1), "", "A"},
                  {"old", 1, rt::Date::fromYmd(2025, 12, 31), "", "A"},
                  {"older", 1, rt::Date::fromYmd(2025, 12, 31), "", "A"}});
  list.ColumnName("Date");
  // As text, "01/01/2026" sorts below "12/31/2025", so the newer date comes first. "old" and
  // "older" share a date and keep their listing order.
  EXPECT_EQ(order(list), (std::vector<std::string>{"new", "old", "older"}));
  rt::SetDateFormat(format);
}

TEST(MyListView, NamesThatBeginWithAnotherCountAsEqualAndFallBackToExtensions) {
  MyListView list;
  // Ascending: "ab" equals "a" (a prefix of it), so the extensions decide.
  EXPECT_EQ(list.Compare(std::string("ab"), std::string("a"), std::string("z"), std::string("y")),
            1);
  // Only the first name beginning with the second counts as equal. Here "a" does not begin with
  // "ab", so the two compare normally.
  EXPECT_EQ(list.Compare(std::string("a"), std::string("ab")), -1);
  // Every name begins with the empty string, so this comparison gives 0.
  EXPECT_EQ(list.Compare(std::string("x"), std::string("")), 0);
  EXPECT_EQ(list.Compare(int64_t{3}, int64_t{3}), 0);
  list.ColumnName("Size");
  list.ColumnName("Size");  // descending
  // In descending order the sign flips, so 3 against 4 gives 1.
  EXPECT_EQ(list.Compare(int64_t{3}, int64_t{4}), 1);
}

TEST(MyListView, FillKeepsRowOrderAndTheSelectionIsReadBack) {
  MyListView list;
  list.ColumnName("Size");
  // Sorted by size before the fill, yet the rows keep the order they were given.
  list.FillUsing(sampleRows());
  EXPECT_EQ(order(list)[3], "archive.tar.gz");  // not sorted again
  // The selection is 1-based, with 0 meaning no row. Setting nullopt reads back as 1.
  EXPECT_EQ(list.CurrentItemNo(), 0);
  EXPECT_EQ(list.GetItemValue(1), "");
  list.CurrentItemNo(std::nullopt);
  EXPECT_EQ(list.CurrentItemNo(), 1);
  // Row 4 in 1-based terms is "archive.tar.gz".
  list.CurrentItemNo(4);
  EXPECT_EQ(list.GetItemValue(4), "archive.tar.gz");
  list.ColumnName("Size");  // the selection stays with its row
  EXPECT_EQ(list.GetItemValue(0), "archive.tar.gz");
  // After the descending size sort, the selected row has moved to the top, so the selection number
  // becomes 1.
  EXPECT_EQ(list.CurrentItemNo(), 1);
  list.CurrentItemNo(0);
  EXPECT_EQ(list.CurrentItemNo(), 0);
}

}  // namespace
}  // namespace transfer
