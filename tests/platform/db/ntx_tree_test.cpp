// The index tree under heavy inserts and removals: pages split, borrow and merge, and the
// walk stays complete and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/formats/ntx_index_detail.h"
#include "platform/db/servers/db_server.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/db/index_check.h"
#include "tests/support/db/ntx_shape.h"
#include "tests/support/seeds.h"
#include "tests/support/temp_root.h"

namespace {

using Entry = std::pair<std::string, uint32_t>;

std::vector<Entry> walk(db::NtxIndex& index) {
  std::vector<Entry> entries;
  for (bool on = index.first(); on; on = index.next())
    entries.emplace_back(index.currentKey(), index.currentRecord());
  return entries;
}

class SeededNtxTree : public testing::TestWithParam<uint32_t> {};

TEST_P(SeededNtxTree, InsertsAndRemovalsKeepEveryEntryInOrder) {
  test::TempRoot root;
  auto file = root.drive('c') / "tree.ntx";
  db::NtxHeader header;
  header.keyExpression = "KEY";
  header.setKeySize(6, 0);
  EXPECT_EQ(header.maxItems, 62);
  db::NtxIndex::create(file, header);
  db::NtxIndex index(file, false, false);

  std::mt19937 random(GetParam());
  std::set<Entry> expected;
  auto key = [&] {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(random() % 5000));
    return std::string(buf);
  };
  index.beginUpdate();
  for (uint32_t r = 1; r <= 6000; ++r) {
    Entry e{key(), r};
    index.insert(e.first, e.second);
    expected.insert(e);
  }
  index.endUpdate();
  ASSERT_EQ(walk(index), std::vector<Entry>(expected.begin(), expected.end()));

  std::vector<Entry> order(expected.begin(), expected.end());
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i = 0; i < order.size(); ++i) {
    index.beginUpdate();
    EXPECT_TRUE(index.remove(order[i].first, order[i].second));
    EXPECT_FALSE(index.remove(order[i].first, order[i].second));
    index.endUpdate();
    expected.erase(order[i]);
    if (i % 997 == 0 || expected.size() < 70) {
      ASSERT_EQ(walk(index), std::vector<Entry>(expected.begin(), expected.end())) << i;
      ASSERT_EQ(index.keyCount(), expected.size());
    }
  }
  EXPECT_FALSE(index.first());

  // Backwards as well, after refilling.
  index.beginUpdate();
  for (uint32_t r = 1; r <= 500; ++r) index.insert(key(), r);
  index.endUpdate();
  std::vector<Entry> forward = walk(index), backward;
  for (bool on = index.last(); on; on = index.prev())
    backward.emplace_back(index.currentKey(), index.currentRecord());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
}

// Keys of 250 bytes, two to a page: a tree of more pages than an index keeps in memory. Pages
// read give way to others while a batch's changed pages stay, in batches of appends and of key
// changes; the server's walk and a fresh reading of the files see every record under its key.
TEST_P(SeededNtxTree, ATreeLargerThanThePageCacheChangesInBatches) {
  test::TempRoot root;
  const auto dir = root.drive('c');
  const std::string table = (dir / "wide.dbf").string(), order = (dir / "wide.ntx").string();
  db::DbServer::DBCreate(table, std::vector<db::FieldInfo>{{"KEY", 'C', 250, 0}});
  db::DbServer(table, false, false).CreateOrder(order, "KEY");

  std::mt19937 random(GetParam());
  std::vector<std::string> keys;  // by record
  auto put = [&](db::DbServer& server, uint32_t record) {
    keys[record - 1] = std::to_string(random() % 100000);
    server.FieldPut(rt::Value("KEY"), rt::Value(keys[record - 1]));
    server.Commit();
  };
  auto server = std::make_unique<db::DbServer>(table, true, false);
  server->SetIndex(order);
  ASSERT_TRUE(server->BeginBatch());
  for (uint32_t record = 1; record <= 12000; ++record) {
    server->Append();
    keys.emplace_back();
    put(*server, record);
  }
  ASSERT_TRUE(server->EndBatch());
  ASSERT_GT(std::filesystem::file_size(order), (db::kNtxCachePages + 100) * db::kNtxPageSize);

  server = std::make_unique<db::DbServer>(table, true, false);  // nothing cached
  server->SetIndex(order);
  for (int batch = 0; batch < 3; ++batch) {
    ASSERT_TRUE(server->BeginBatch());
    for (int change = 0; change < 3000; ++change) {
      const uint32_t record = 1 + random() % keys.size();
      server->GoTo(static_cast<int32_t>(record));
      put(*server, record);
    }
    ASSERT_TRUE(server->EndBatch());
  }

  std::multimap<std::string, uint32_t> expected;
  for (uint32_t record = 1; record <= keys.size(); ++record)
    expected.emplace(keys[record - 1], record);
  auto want = expected.begin();
  for (server->GoTop(); !server->EoF(); server->Skip(), ++want) {
    ASSERT_NE(want, expected.end());
    ASSERT_EQ(server->FieldGet(rt::Value("KEY")).string().substr(0, want->first.size()),
              want->first);
  }
  EXPECT_EQ(want, expected.end());
  server.reset();
  EXPECT_EQ(test::checkIndex(table, order).problems, "");
}

// Trees built whole, at the counts where a level fills or its last pages are evened out (keys of
// 100 bytes, eight a page: three levels from 81 keys on), with equal keys in record order; then
// entries go in and out of the packed tree, full pages splitting.
TEST_P(SeededNtxTree, APackedTreeIsBuiltWholeAndTakesInsertsAndRemovals) {
  test::TempRoot root;
  db::NtxHeader header;
  header.keyExpression = "KEY";
  header.setKeySize(100, 0);
  ASSERT_EQ(header.maxItems, 8);
  std::mt19937 random(GetParam());
  auto key = [&] {
    std::string drawn = std::to_string(random() % 300);
    drawn.resize(100, ' ');
    return drawn;
  };
  for (uint32_t count : {0u, 1u, 8u, 9u, 12u, 13u, 72u, 80u, 81u, 82u, 85u, 729u, 1000u}) {
    SCOPED_TRACE(std::to_string(count) + " keys");
    const auto file = root.drive('c') / ("packed" + std::to_string(count) + ".ntx");
    db::NtxIndex::create(file, header);
    db::NtxIndex index(file, false, false);
    std::vector<db::NtxIndex::Entry> entries;
    std::set<Entry> expected;
    for (uint32_t record = count; record >= 1; --record) {  // records out of order
      entries.emplace_back(key(), record);
      expected.insert(entries.back());
    }
    index.beginUpdate();
    index.buildTree(entries);
    index.endUpdate();
    EXPECT_EQ(walk(index), std::vector<Entry>(expected.begin(), expected.end()));
    EXPECT_EQ(index.keyCount(), count);
    const test::NtxShape shape = test::ntxShape(file);
    EXPECT_EQ(test::packingProblems(shape, 8, 4), "");
    size_t pages = 1;  // the header's, then the tree's and no other
    for (const auto& level : shape.pages) pages += level.size();
    EXPECT_EQ(std::filesystem::file_size(file), pages * db::kNtxPageSize);

    for (int change = 0; change < 400; ++change) {
      index.beginUpdate();
      if (!expected.empty() && random() % 2) {
        auto gone = std::next(expected.begin(), random() % expected.size());
        EXPECT_TRUE(index.remove(gone->first, gone->second));
        expected.erase(gone);
      } else {
        const Entry added{key(), count + 1 + change};
        index.insert(added.first, added.second);
        expected.insert(added);
      }
      index.endUpdate();
    }
    EXPECT_EQ(walk(index), std::vector<Entry>(expected.begin(), expected.end()));
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededNtxTree, testing::ValuesIn(test::seeds({3, 5})),
                         test::seedName);

// Seeks and inserts over pages of equal keys and of keys that differ only in their last byte,
// ascending and descending: every entry stands in key order and, among equal keys, record order,
// and a seek of any key, of any key's first bytes and of the keys just beside each one lands on
// the first entry that does not come before it (the next one where none matches).
TEST(NtxTree, SeeksLandOnTheFirstEntryNotBeforeTheKey) {
  test::TempRoot root;
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    db::NtxHeader header;
    header.keyExpression = "KEY";
    header.descending = descending;
    header.setKeySize(8, 0);  // 54 keys a page: three levels
    const auto file = root.drive('c') / (descending ? "down.ntx" : "up.ntx");
    db::NtxIndex::create(file, header);
    db::NtxIndex index(file, false, false);

    std::vector<Entry> entries;
    for (uint32_t r = 1; r <= 300; ++r) entries.emplace_back("MMMMMMMM", r);  // pages of one key
    for (uint32_t r = 301; r <= 1500; ++r) {  // runs that differ past a 7-byte prefix
      std::string key = "K" + std::to_string(r % 40 + 100000);
      key += static_cast<char>('A' + r % 7);
      entries.emplace_back(key, r);
    }
    std::mt19937 random(11);
    std::shuffle(entries.begin(), entries.end(), random);
    index.beginUpdate();
    for (const auto& [key, record] : entries) index.insert(key, record);
    index.endUpdate();

    auto inOrder = [&](const Entry& a, const Entry& b) {
      if (a.first != b.first) return descending ? a.first > b.first : a.first < b.first;
      return a.second < b.second;
    };
    std::sort(entries.begin(), entries.end(), inOrder);
    ASSERT_EQ(walk(index), entries);

    auto expectSeek = [&](const std::string& key) {
      const auto notBefore = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        const int c = e.first.compare(0, key.size(), key);
        return descending ? c <= 0 : c >= 0;
      });
      SCOPED_TRACE(key);
      ASSERT_EQ(index.seek(key), notBefore != entries.end());
      if (notBefore == entries.end()) return;
      EXPECT_EQ(index.currentKey(), notBefore->first);
      EXPECT_EQ(index.currentRecord(), notBefore->second);
    };
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0 && entries[i].first == entries[i - 1].first) continue;
      const std::string& key = entries[i].first;
      for (size_t length = 1; length <= key.size(); ++length) expectSeek(key.substr(0, length));
      for (const char step : {-1, 1}) {
        std::string beside = key;
        beside.back() = static_cast<char>(beside.back() + step);
        expectSeek(beside);
      }
      if (HasFatalFailure()) return;
    }
    expectSeek("0");
    expectSeek("ZZZZZZZZ");
  }
}

// Keys compare as memcmp orders them: a difference in any byte of a short key, of a key of whole
// words and bytes past them, of one of whole blocks of sixteen and bytes past them; bytes past
// 0x7F after the others.
TEST(NtxTree, KeysCompareAsBytes) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (const size_t length : {5u, 12u, 19u, 40u}) {
    const std::string base = alphabet.substr(0, length);
    for (size_t at = 0; at < length; ++at)
      for (char other : {'\x01', 'Z', '\x80', '\xFF'}) {
        std::string changed = base;
        changed[at] = other;
        const int want = std::memcmp(base.data(), changed.data(), base.size());
        const int got = db::detail::compareBytes(base.data(), changed.data(), base.size());
        EXPECT_EQ(got < 0, want < 0) << length << " " << at << " " << int(other);
        EXPECT_EQ(got == 0, want == 0) << length << " " << at << " " << int(other);
        EXPECT_EQ(-db::detail::compareBytes(changed.data(), base.data(), base.size()), got);
      }
  }
}

// The pages written as splits, key changes and emptied pages leave them, byte for byte as the
// file this layer wrote before (splits.ntx): in batches and outside them, with keys equal to
// others and keys that leave pages empty. Seed 7 draws the keys that file was written from.
TEST(NtxTree, PagesAreWrittenAsBefore) {
  test::TempRoot root;
  const auto dir = root.drive('c');
  const std::string table = (dir / "split.dbf").string(), order = (dir / "split.ntx").string();
  db::DbServer::DBCreate(table, std::vector<db::FieldInfo>{{"KEY", 'C', 40, 0}});
  db::DbServer(table, false, false).CreateOrder(order, "KEY");

  std::mt19937 random(7);
  db::DbServer server(table, true, false);
  server.SetIndex(order);
  auto put = [&](const char* prefix) {
    server.FieldPut(rt::Value("KEY"), rt::Value(prefix + std::to_string(random() % 200)));
    server.Commit();
  };
  ASSERT_TRUE(server.BeginBatch());
  for (int row = 0; row < 300; ++row) {
    server.Append();
    put("K");
  }
  ASSERT_TRUE(server.EndBatch());
  auto change = [&] {  // the keys move past the others, so that pages empty
    server.GoTo(static_cast<int32_t>(1 + random() % 300));
    put("Z");
  };
  for (int i = 0; i < 100; ++i) change();
  ASSERT_TRUE(server.BeginBatch());
  for (int i = 0; i < 100; ++i) change();
  ASSERT_TRUE(server.EndBatch());

  EXPECT_TRUE(test::readFile(order) == test::readFile(dbtest::fixture("splits.ntx")));
}

}  // namespace
