// The journal's encoding: a fingerprint taken in pieces or beside others equals the one of the
// bytes whole, a journal written from its pieces reads back as it was, one of the build before
// reads still, and one whose counts or lengths its bytes cannot hold is refused before anything
// loops over them.
#include "platform/db/write_path/journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/db/write_path/le_bytes.h"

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

TEST(Journal, FingerprintsTakenTogetherEqualEachTakenAlone) {
  std::string bytes;
  for (int i = 0; i < 4200; ++i) bytes += static_cast<char>(i * 131 + 7);
  // Lengths short of a word, on word edges, a block and past it, in groups that are not fours.
  const std::vector<size_t> lengths = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 970, 4096, 4097, 3, 40};
  for (size_t count = 0; count <= lengths.size(); ++count) {
    std::vector<std::string_view> pieces;
    for (size_t i = 0; i < count; ++i)
      pieces.push_back(std::string_view(bytes).substr(i, lengths[i]));
    std::vector<uint64_t> prints(count);
    db::fingerprints(pieces, prints);
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(prints[i], db::fingerprint(pieces[i])) << count << " pieces, piece " << i;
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

// A journal of a table's changed record (over a page edge), two records appended and an index
// page appended.
db::Journal sample() {
  db::Journal j;
  j.table = "Dave.DBF";
  j.files = {{"Dave.DBF", 5000, 5078}, {"Dave.ntx", 2048, 3072}};
  j.regions = {{0, 4090, 12, "0123456789ab", {1, 2}}, {0, 5000, 78, {}, {3}}};
  j.writes = {{0, 4080, 39, {5, 6}, {7, 8}},
              {0, 4999, 39, {9}, {}},
              {0, 5038, 39, {10}, {}},
              {1, 2048, 1024, {12}, {}}};
  return j;
}

// The same bytes sealed again with their own fingerprint.
std::string sealed(std::string bytes) {
  bytes.resize(bytes.size() - 8);
  char check[8];
  db::put64(check, db::fingerprint(bytes));
  return bytes.append(check, 8);
}

TEST(Journal, WholeWritesReadBackAndAJournalOfTheBuildBeforeReadsStill) {
  const std::string bytes = dbtest::encodeJournal(sample());
  const std::optional<db::Journal> read = db::decodeJournal(bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->writes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read->writes[i].file, sample().writes[i].file);
    EXPECT_EQ(read->writes[i].offset, sample().writes[i].offset);
    EXPECT_EQ(read->writes[i].length, sample().writes[i].length);
    EXPECT_EQ(read->writes[i].after, sample().writes[i].after);
    EXPECT_EQ(read->writes[i].before, sample().writes[i].before);
  }
  db::Journal regionsOnly = sample();
  regionsOnly.writes.clear();
  std::string before = dbtest::encodeJournal(regionsOnly);
  before.erase(before.size() - 12, 4);  // no run count
  before[3] = '2';
  const std::optional<db::Journal> old = db::decodeJournal(sealed(before));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->regions.size(), 2u);
  EXPECT_TRUE(old->writes.empty());
  EXPECT_EQ(db::journalFileNames(before),
            (std::vector<std::string>{"Dave.DBF", "Dave.DBF", "Dave.ntx"}));
}

// Each count or length a journal's bytes cannot hold, its fingerprint right: refused, at once.
TEST(Journal, CountsAndLengthsBeyondItsBytesAreRefused) {
  const uint64_t huge = uint64_t{1} << 62;
  struct Case {
    const char* name;
    void (*change)(db::Journal&);
  };
  const Case cases[] = {
      {"a region of 2^62 bytes past the table's end",
       [](db::Journal& j) {
         j.files[0].sizeAfter = 5000 + huge;
         j.regions[1].length = huge;
       }},
      {"a region of 2 TB",
       [](db::Journal& j) {
         j.files[0].sizeAfter = 5000 + (uint64_t{2} << 40);
         j.regions[1].length = uint64_t{2} << 40;
       }},
      {"a whole write of 4 GiB",
       [](db::Journal& j) {
         j.files[0].sizeAfter = 5000 + (uint64_t{8} << 30);
         j.writes[2].length = 0xFFFFFFFF;
       }},
      {"a whole write past the file's size after",
       [](db::Journal& j) { j.writes[2].offset = 5050; }},
      {"a changed record past the file's size before",
       [](db::Journal& j) { j.writes[0].offset = 4990; }},
  };
  for (const Case& c : cases) {
    db::Journal j = sample();
    c.change(j);
    EXPECT_FALSE(db::decodeJournal(dbtest::encodeJournal(j))) << c.name;
  }
  // Counts of files, regions, runs and a run's writes far beyond the bytes.
  const std::string bytes = dbtest::encodeJournal(sample());
  const size_t files = 4 + 2 + 8, regions = files + 4 + 2 * (2 + 8 + 16);
  const size_t runs = regions + 4 + (22 + 12 + 16) + (22 + 8), writes = runs + 4 + 2 + 8 + 4;
  for (const size_t at : {files, regions, runs, writes}) {
    std::string changed = bytes;
    std::memset(changed.data() + at, 0xFF, 4);
    EXPECT_FALSE(db::decodeJournal(sealed(changed))) << "count at " << at;
  }
}

}  // namespace
