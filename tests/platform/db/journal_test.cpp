// The journal's encoding: a fingerprint taken in pieces equals the one of the bytes whole, and
// a journal written from its pieces reads back as it was.
#include "platform/db/write_path/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/db/db_test_util.h"

namespace {

TEST(Journal, FingerprintInPiecesEqualsWhole) {
  std::string bytes;
  for (int i = 0; i < 61; ++i) bytes += static_cast<char>(i * 37 + 11);
  const std::vector<std::vector<size_t>> cuts = {
      {}, {0}, {1}, {7}, {8}, {9}, {3, 4, 5}, {8, 16, 24}, {5, 13, 60}, {1, 2, 3, 4, 5, 6, 7}};
  for (const std::vector<size_t>& at : cuts) {
    db::Fingerprinter print(bytes.size());
    size_t from = 0;
    for (size_t cut : at) {
      print.add(std::string_view(bytes).substr(from, cut - from));
      from = cut;
    }
    print.add(std::string_view(bytes).substr(from));
    EXPECT_EQ(print.done(), db::fingerprint(bytes)) << testing::PrintToString(at);
  }
}

TEST(Journal, PiecesReadBackAsTheJournal) {
  const std::string table(3000, 'T'), memo(700, 'M');
  db::Journal j;
  j.table = "Dave.DBF";
  j.files = {{"Dave.DBF", 5000, 9000}, {"Dave.dbt", 1024, 1024}};
  j.regions.resize(3);
  j.regions[0] = {0, 100, table.size(), table, {}};
  j.regions[1] = {0, 5000, 4000, {}, {}};
  j.regions[2] = {1, 200, memo.size(), memo, {}};
  for (db::JournalRegion& region : j.regions)
    db::forEachBlock(region.offset, region.length,
                     [&](uint64_t at, uint64_t) { region.after.push_back(at * 7); });
  const std::string bytes = dbtest::encodeJournal(j);
  EXPECT_EQ(bytes.size(), db::EncodedJournal(j).size());
  const std::optional<db::Journal> read = db::decodeJournal(bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->regions.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read->regions[i].offset, j.regions[i].offset);
    EXPECT_EQ(read->regions[i].before, j.regions[i].before);
    EXPECT_EQ(read->regions[i].after, j.regions[i].after);
  }
  std::string torn = bytes;
  torn[torn.size() / 2] ^= 1;
  EXPECT_FALSE(db::decodeJournal(torn));
}

}  // namespace
