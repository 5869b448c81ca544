/*
 * Tests the conversion of a directory listing into display rows (GetDir), the size lookup by name
 * (GetSize) and the shortening of long folder paths (ShortenPath). GetDir puts a parent row first,
 * then folders, then files, each group in listing order. Folder rows carry no size. The parent row
 * takes its date and time from the listing's ".." entry, or from the current day when there is
 * none.
 */
#include "transfer/ftp_client/list_rows.h"

#include <gtest/gtest.h>

#include "platform/rt/dates.h"

namespace transfer {
namespace {

// Collects the row names in row order so a whole result can be compared in one assertion.
std::vector<std::string> names(const std::vector<ListRow>& rows) {
  std::vector<std::string> result;
  for (const ListRow& row : rows) result.push_back(row.name);
  return result;
}

TEST(ListRows, ParentFirstThenFoldersThenFilesEachInListingOrder) {
  // Two dates so that the parent row can be seen to take the ".." entry's own date rather than the
  // common one.
  const rt::Date day = rt::Date::fromYmd(2025, 3, 4), old = rt::Date::fromYmd(2020, 1, 2);
  const std::vector<ListingEntry> listing = {
      {"b.txt", 5, day, "10:00:00", "A"}, {"zeta", 0, day, "09:00:00", "D"},
      {".cache", 0, day, "", "D"},        {"..", 0, old, "01:02:03", "D"},
      {"a[1]", 0, day, "", "D"},          {"alpha", 0, day, "", "D"},
      {"x[1].txt", 7, day, "", "A"},      {".hidden.txt", 2, day, "", "A"},
  };
  // The folder ".cache" gives no row. The folders "zeta" and "alpha" come back as "[zeta]" and
  // "[alpha]", but "a[1]" keeps its own name. The file ".hidden.txt" stays.
  const auto rows = GetDir(listing);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"[..]", "[zeta]", "a[1]", "[alpha]", "b.txt",
                                                   "x[1].txt", ".hidden.txt"}));
  EXPECT_EQ(rows[0].date, old);
  EXPECT_EQ(rows[0].time, "01:02:03");
  EXPECT_FALSE(rows[1].size);
  EXPECT_EQ(rows[1].time, "09:00:00");
  EXPECT_EQ(rows[4].size, 5);
  EXPECT_EQ(rows[4].attributes, "A");
}

TEST(ListRows, WithoutParentEntryTheParentRowIsDatedNow) {
  // The listing has no ".." entry, so GetDir makes the parent row itself: today's date, an
  // 8-character time, attributes "D" and no size.
  const auto rows = GetDir({{"f", 1, rt::Date::fromYmd(2001, 1, 1), "00:00:00", "A"}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "[..]");
  EXPECT_EQ(rows[0].date, rt::Today());
  EXPECT_EQ(rows[0].time.size(), 8u);
  EXPECT_EQ(rows[0].attributes, "D");
  EXPECT_FALSE(rows[0].size);
}

TEST(ListRows, SizeComesFromTheFirstEntryThatBeginsWithTheName) {
  const std::vector<ListingEntry> listing = {{"a.txt.bak", 9, {}, "", "A"},
                                             {"a.txt", 3, {}, "", "A"}};
  // Matching is by prefix and the first hit wins. "a.txt" meets "a.txt.bak" (9) before "a.txt"
  // (3), and "b" matches nothing, giving 0.
  EXPECT_EQ(GetSize(listing, "a.txt"), 9);
  EXPECT_EQ(GetSize(listing, "a.txt.bak"), 9);
  EXPECT_EQ(GetSize(listing, "b"), 0);
}

TEST(ListRows, LongFoldersShowDotsAndTheirLastCharacters) {
  // The path is 3 + 43 + 4 = 50 characters. Shortened to 40, it becomes "..." followed by the last
  // 41 characters, 44 in all, while a 40-character path comes back unchanged.
  const std::string path = "C:\\" + std::string(43, 'x') + "\\end";  // 50 characters
  const std::string shown = ShortenPath(path, 40);
  EXPECT_EQ(shown.size(), 44u);
  EXPECT_EQ(shown, "..." + path.substr(9));
  EXPECT_EQ(ShortenPath(path.substr(0, 40), 40), path.substr(0, 40));
}

}  // namespace
}  // namespace transfer
