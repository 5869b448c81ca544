// Damaged and truncated tables and indexes give a clear status or error, never a crash, a
// hang or a wrong answer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "platform/rt/switches.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file, lets the change edit, shrink or grow the bytes in memory, then truncates
// the file and writes the result back.
void rewrite(const fs::path& file, const std::function<void(std::string&)>& change) {
  std::string bytes = test::readFile(file);
  change(bytes);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Stores the low 16 bits of v little-endian, so 40 becomes bytes 0x28, 0x00; the caller must keep
// at + 1 inside the string.
void put16(std::string& b, size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
// Splits v into two little-endian halves, low half first, so 301 becomes 0x2D, 0x01, 0x00, 0x00.
void put32(std::string& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<int>(v & 0xFFFF));
  put16(b, at + 2, static_cast<int>(v >> 16));
}
// Each byte goes through unsigned char first, so a byte of 0x80 or more is not sign-extended into
// the high bits.
uint32_t get16(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t get32(const std::string& b, size_t at) {
  return get16(b, at) | get16(b, at + 2) << 16;
}

// Each test starts from a table with a 10-character KEY and a numeric N, and an index on KEY over
// 300 rows.
class Damaged : public testing::Test {
 protected:
  void SetUp() override {
    table_ = root_.drive('c') / "t.dbf";
    index_ = root_.drive('c') / "t.ntx";
    db::DbServer::DBCreate(table_.string(), {{"KEY", 'C', 10, 0}, {"N", 'N', 5, 0}});
    db::DbServer server(table_.string(), false, false);
    ASSERT_TRUE(server.CreateOrder(index_.string(), "KEY"));
    for (int i = 0; i < 300; ++i) {  // several levels of pages
      server.Append();
      // The modulo binds before the addition, and 7 shares no factor with 300, so i = 0..299 gives
      // each of K1000..K1299 exactly once in scrambled order: i = 0 gives K1000 (record 1), i = 1
      // gives K1007.
      server.FieldPut("KEY", rt::Value("K" + std::to_string(1000 + i * 7 % 300)));
      server.Commit();
    }
  }
  test::TempRoot root_;
  fs::path table_, index_;
};

TEST_F(Damaged, TablesGiveAStatus) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  };
  // 32 header bytes, one 32-byte descriptor for each of the two fields, and the terminator byte
  // give 97.
  const int headerSize = 32 + 2 * 32 + 1;
  std::vector<Case> cases = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"truncated header", [](std::string& b) { b.resize(20); }},
      {"header size too small", [](std::string& b) { put16(b, 8, 40); }},
      {"header size beyond the file", [](std::string& b) { put16(b, 8, 60000); }},
      {"record size mismatch", [](std::string& b) { put16(b, 10, 12); }},
      {"record count beyond the file", [](std::string& b) { put32(b, 4, 301); }},
      {"huge record count", [](std::string& b) { put32(b, 4, 0xFFFFFFFF); }},
      {"unknown field type", [](std::string& b) { b[32 + 11] = 'X'; }},
      {"zero field length", [](std::string& b) { b[32 + 16] = 0; }},
      {"no terminator", [=](std::string& b) { b[headerSize - 1] = 'A'; }},
      {"bad field name", [](std::string& b) { b[32] = '\x01'; }},
      {"more than 15 decimals", [](std::string& b) { b[64 + 17] = 16; }},
      {"truncated records", [](std::string& b) { b.resize(b.size() - 100); }},
  };
  // The intact bytes are written back before each case, so every damage is tried alone and not on
  // top of the one before.
  std::string good = test::readFile(table_);
  for (const Case& c : cases) {
    std::ofstream(table_, std::ios::binary | std::ios::trunc) << good;
    rewrite(table_, c.change);
    // Every damaged table must leave the server unused, with a non-empty status and caption.
    db::DbServer server(table_.string(), true, false);
    EXPECT_FALSE(server.Used()) << c.name;
    EXPECT_FALSE(server.Status().empty()) << c.name;
    EXPECT_FALSE(server.Status().Caption().empty()) << c.name;
  }
  // A numeric field of 18 decimals (found by the fuzzer): refused, its records never read.
  const fs::path hostile = fs::path(TAXSYNC_FIXTURES) / "hostile" / "decimals18.dbf";
  db::DbServer decimals18(hostile.string(), true, true);
  EXPECT_FALSE(decimals18.Used());
  EXPECT_EQ(decimals18.Status().NameSym().key(), "DAMAGED");
  EXPECT_NE(decimals18.Status().Caption().find("decimals"), std::string::npos);

  db::DbServer missing((root_.drive('c') / "none.dbf").string());
  EXPECT_EQ(missing.Status().NameSym().key(), "NOTABLE");
  // The last case truncated the records, so the good file is restored before the driver-name
  // checks.
  std::ofstream(table_, std::ios::binary | std::ios::trunc) << good;
  db::DbServer driver(table_.string(), true, false, "OTHERDRV");
  EXPECT_FALSE(driver.Used());
  EXPECT_FALSE(driver.Status().empty());
  EXPECT_TRUE(db::DbServer(table_.string(), true, false, "axdbfntx").Used());
}

TEST_F(Damaged, IndexesAreRefusedOrRaise) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    bool refusedAtOpen;
  };
  // Cases marked true must fail SetIndex; the others pass the open checks and must raise a
  // corruption error once pages are read.
  std::vector<Case> cases = {
      {"truncated header", [](std::string& b) { b.resize(500); }, true},
      {"not an index", [](std::string& b) { put16(b, 0, 0x1234); }, true},
      {"root beyond the file", [](std::string& b) { put32(b, 4, 1u << 30); }, true},
      {"root not on a page", [](std::string& b) { put32(b, 4, 1500); }, true},
      {"item size not key size + 8", [](std::string& b) { put16(b, 12, 30); }, true},
      {"key size not the key's",
       [](std::string& b) {
         put16(b, 12, 20);
         put16(b, 14, 12);
       },
       true},
      {"too many items per page", [](std::string& b) { put16(b, 18, 900); }, true},
      {"page count above the maximum",
       [](std::string& b) {
         uint32_t root = get16(b, 4);
         // Overwrites the two bytes at the root page's start, which the key-change test reads as
         // that page's key count.
         put16(b, root, 999);
       },
       false},
      {"child page out of range",
       [](std::string& b) {
         uint32_t root = get16(b, 4);
         // The item's address is the page offset plus the item offset stored at page + 2, which is
         // the first slot.
         size_t item = root + get16(b, root + 2);
         put32(b, item, 1u << 30);
       },
       false},
      {"loop to the root",
       [](std::string& b) {
         uint32_t root = get16(b, 4);
         size_t item = root + get16(b, root + 2);
         // Pointing a child back at the root makes a cycle, which the walk below must stop on.
         put32(b, item, root);
       },
       false},
      {"item offset outside the page",
       [](std::string& b) {
         uint32_t root = get16(b, 4);
         put16(b, root + 2, 1020);
       },
       false},
      {"truncated pages", [](std::string& b) { b.resize(b.size() - 1024); }, false},
  };
  std::string good = test::readFile(index_);
  for (const Case& c : cases) {
    std::ofstream(index_, std::ios::binary | std::ios::trunc) << good;
    rewrite(index_, c.change);
    db::DbServer server(table_.string(), true, false);
    ASSERT_TRUE(server.Used());
    // An index either opens or is refused, exactly as the case says.
    bool opened = server.SetIndex(index_.string());
    EXPECT_EQ(opened, !c.refusedAtOpen) << c.name;
    if (!opened) {  // the status names the file and the reason
      EXPECT_NE(server.Status().Caption().find("t.ntx: Damaged index"), std::string::npos)
          << c.name << ": " << server.Status().Caption();
      continue;
    }
    int walked = 0;
    try {
      // The walk stops after 301 steps, so a loop cannot hang the test. A Seek for K1299, the
      // largest key, then reaches pages the walk may not have read. If neither one raises, the
      // case fails.
      for (server.GoTop(); !server.EoF() && walked <= 300; server.Skip(1)) ++walked;
      server.Seek(rt::Value("K1299"));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.error().genCode, rt::EG_CORRUPTION) << c.name;
    }
  }
}

// A key change that meets a damaged index page writes nothing: the record keeps its key and
// the index its entry, and the error says why; in a shared open and an exclusive one, where the
// page lies on the way to the old key (its removal fails) or to the new one (its insertion).
TEST_F(Damaged, AKeyChangeMeetingADamagedPageWritesNothing) {
  // The page's slot table starts at page + 2, two bytes a slot, each giving the item's offset from
  // the page start.
  auto itemAt = [&](const std::string& b, uint32_t page, int slot) {
    return page + get16(b, page + 2 + 2 * slot);
  };
  auto childOf = [&](const std::string& b, uint32_t page, int slot) {
    // An item's first four bytes hold the offset of its child page; zero means a leaf.
    return get32(b, itemAt(b, page, slot));
  };
  const std::string good = test::readFile(index_);
  // The root page's offset sits at byte 4 of the index header, and the page's first two bytes hold
  // its key count.
  const uint32_t root = get32(good, 4);
  const int rootKeys = static_cast<int>(get16(good, root));
  ASSERT_NE(childOf(good, root, 0), 0u) << "the root is a leaf";
  struct Case {
    const char* damaged;
    uint32_t page;  // its first item gets a child page past the file's end
  };
  // K1000 is the smallest key, so it lies under the root's first child. Z9999 sorts after every K
  // key, so it goes under the last child, the one after the rootKeys-th slot.
  const Case cases[] = {{"the leaf of the old key", childOf(good, root, 0)},
                        {"the leaf of the new key", childOf(good, root, rootKeys)}};
  const std::string table = test::readFile(table_);
  for (const Case& c : cases) {
    for (bool shared : {true, false}) {
      SCOPED_TRACE(std::string(c.damaged) + (shared ? ", shared" : ", exclusive"));
      // Both files are restored each pass, so a case that does write cannot spoil the next one.
      std::ofstream(table_, std::ios::binary | std::ios::trunc) << table;
      std::ofstream(index_, std::ios::binary | std::ios::trunc) << good;
      rewrite(index_, [&](std::string& b) { put32(b, itemAt(b, c.page, 0), 1u << 30); });
      // The damaged image is kept so the checks below can tell if any byte of the index was
      // written.
      const std::string damaged = test::readFile(index_);
      {
        db::DbServer server(table_.string(), shared, false);
        ASSERT_TRUE(server.SetIndex(index_.string()));
        server.GoTo(1);
        // Record 1 was given K1000 by the fixture, padded with blanks to the field's 10
        // characters.
        ASSERT_EQ(server.FieldGet("KEY").string(), "K1000     ");
        server.FieldPut("KEY", rt::Value("Z9999"));
        try {
          // Commit must raise, because removing the old key or inserting the new one reaches the
          // damaged child offset.
          server.Commit();
          ADD_FAILURE() << "no error";
        } catch (const rt::RuntimeError& e) {
          EXPECT_EQ(e.error().genCode, rt::EG_CORRUPTION);
          EXPECT_EQ(e.error().description, "Damaged index: child page out of range");
        }
        // The files are compared with == so a failure prints only the message, not both files.
        EXPECT_TRUE(test::readFile(table_) == table) << "the record written";
        EXPECT_TRUE(test::readFile(index_) == damaged) << "the index written";
      }
      // Checked again after the server is destroyed, so the close must not write the refused
      // change either.
      EXPECT_TRUE(test::readFile(table_) == table) << "the record written at the close";
      EXPECT_TRUE(test::readFile(index_) == damaged) << "the index written at the close";
    }
  }
}

TEST_F(Damaged, IndexWithAnUnknownFunctionInItsKeyIsRefusedByName) {
  // Copies the ten characters and the literal's terminating zero into the key expression stored at
  // offset 22.
  rewrite(index_, [](std::string& b) { std::memcpy(b.data() + 22, "ZZTOP(KEY)", 11); });
  db::DbServer server(table_.string(), true, false);
  EXPECT_FALSE(server.SetIndex(index_.string()));
  EXPECT_NE(server.Status().Caption().find("t.ntx"), std::string::npos);
  EXPECT_NE(server.Status().Caption().find("unknown function \"ZZTOP\""), std::string::npos)
      << server.Status().Caption();
  // A refused index adds no order to the server.
  EXPECT_EQ(server.OrderCount(), 0);

  // A missing index file makes SetIndex return false but leaves the status empty, unlike a damaged
  // one.
  db::DbServer missing(table_.string(), true, false);  // a missing index file is no failure
  EXPECT_FALSE(missing.SetIndex((root_.drive('c') / "none.ntx").string()));
  EXPECT_TRUE(missing.Status().empty());
}

}  // namespace
