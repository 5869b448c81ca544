// Another program writes a table or an index at the moment ours reads its header and its size:
// the two reads agree, and nothing is called damaged for a write that lands between them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/error.h"
#include "tests/support/db/header_read_seam.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// Writes `bytes` over the file in place, in one write, and cuts it to their size.
void overwrite(const fs::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

// Runs `write` once, at the next read of a header and a size, between the two.
void atNextRead(std::function<void()> write) {
  db::setHeaderReadSeam([write = std::move(write)]() mutable {
    if (!write) return;
    auto once = std::move(write);
    write = nullptr;
    once();
  });
}

class HeaderRead : public testing::Test {
 protected:
  void TearDown() override { db::setHeaderReadSeam({}); }
  test::TempRoot root_;
};

// The index as another program leaves it before and after an insert that splits its root: the
// new root lies past the old end of the file.
struct IndexStates {
  std::string before, after;
  uint32_t keysAfter = 0;
};

IndexStates splitStates(const fs::path& file) {
  db::NtxHeader header;
  header.keyExpression = "KEY";
  header.setKeySize(8, 0);
  db::NtxIndex::create(file, header);
  IndexStates states;
  db::NtxIndex index(file, false, false);
  auto insert = [&](uint32_t from, uint32_t to) {
    index.beginUpdate();
    for (uint32_t r = from; r <= to; ++r) {
      char key[16];
      std::snprintf(key, sizeof key, "K%07u", r);
      index.insert(key, r);
    }
    index.endUpdate();
  };
  insert(1, 10);
  states.before = test::readFile(file);
  const uint32_t rootBefore = index.header().root;
  insert(11, 80);
  states.after = test::readFile(file);
  EXPECT_NE(index.header().root, rootBefore);
  EXPECT_GE(index.header().root, states.before.size());
  states.keysAfter = 80;
  return states;
}

// The open, a reload and a refresh each read the header and the size; the split lands between
// the two reads. The read after it finds the split tree whole.
TEST_F(HeaderRead, AnIndexSplitBetweenTheReadsIsNoDamage) {
  const fs::path file = root_.drive('c') / "key.ntx";
  const IndexStates states = splitStates(file);
  struct Case {
    const char* read;
    std::function<void(std::unique_ptr<db::NtxIndex>&)> run;
  };
  auto open = [&] { return std::make_unique<db::NtxIndex>(file, true, false); };
  const Case cases[] = {
      {"open",
       [&](std::unique_ptr<db::NtxIndex>& index) {
         atNextRead([&] { overwrite(file, states.after); });
         index = open();
       }},
      {"reload",
       [&](std::unique_ptr<db::NtxIndex>& index) {
         index = open();
         atNextRead([&] { overwrite(file, states.after); });
         index->reload();
       }},
      {"refresh",
       [&](std::unique_ptr<db::NtxIndex>& index) {
         index = open();
         std::string updated = states.before;  // another update that kept the root
         db::put16(updated.data() + 2, db::get16(updated.data() + 2) + 1);
         overwrite(file, updated);
         atNextRead([&] { overwrite(file, states.after); });
         index->keyCount();  // refreshes under the index lock
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    overwrite(file, states.before);
    std::unique_ptr<db::NtxIndex> index;
    try {
      c.run(index);
      EXPECT_EQ(index->keyCount(), states.keysAfter);
    } catch (const rt::RuntimeError& e) {
      ADD_FAILURE() << e.error().description;
    }
    db::setHeaderReadSeam({});
  }
}

class TableHeaderRead : public HeaderRead {
 protected:
  void SetUp() override {
    db::DbServer::DBCreate(table_.string(), std::vector<db::FieldInfo>{{"KEY", 'C', 8, 0}});
    db::DbServer server(table_.string(), false, false);
    for (int i = 1; i <= 3; ++i) {
      server.Append();
      server.FieldPut("KEY", rt::Value("K" + std::to_string(i)));
    }
  }
  // Appends a record as a writer does: the record and the end mark, then the count.
  void appendRaw(const std::string& record, uint32_t count) {
    const std::string bytes = test::readFile(table_);
    const int fd = ::open(table_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string tail = record + '\x1a';
    EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(bytes.size() - 1)),
              static_cast<ssize_t>(tail.size()));
    char n[4];
    db::put32(n, count);
    EXPECT_EQ(::pwrite(fd, n, 4, 4), 4);
    ::close(fd);
  }
  const fs::path table_ = root_.drive('c') / "parcels.dbf";
};

// A writer that raises the count before it writes the record, under the header lock: the open
// waits for the lock and reads the table whole, rather than calling it damaged.
TEST_F(TableHeaderRead, AnOpenWhileAWriterIsHalfWayReadsTheTableAfterIt) {
  const auto bound = db::SetLockWaitBound(std::chrono::minutes(2));  // for the writer's end
  db::FileIo writer = db::FileIo::open(table_, false);
  ASSERT_TRUE(writer.lock(db::kLockBase, 1));
  char n[4];
  db::put32(n, 4);
  writer.writeAt(4, n, 4);
  std::thread finish([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string record = " K4      ";
    writer.writeAt(test::readFile(table_).size() - 1, (record + '\x1a').data(), record.size() + 1);
    writer.unlock(db::kLockBase, 1);
  });
  try {
    db::DbfTable table(table_, true, false);
    EXPECT_EQ(table.recordCount(), 4u);
  } catch (const rt::RuntimeError& e) {
    ADD_FAILURE() << e.error().description;
  }
  finish.join();
  db::SetLockWaitBound(bound);
}

// A record appended between the count's read and the size's: the checked refresh takes the count it
// read.
TEST_F(TableHeaderRead, ACheckedRefreshWithAnAppendBetweenTheReadsTakesItsCount) {
  db::DbfTable table(table_, true, false);
  atNextRead([&] { appendRaw(" K4      ", 4); });
  EXPECT_EQ(table.refreshChecked(), 3u);
  EXPECT_EQ(table.refreshChecked(), 4u);
}

}  // namespace
