// A batch's changes a few records apart go to the table in one write, the records between
// written back as they stand under the batch's locks; a record another user holds is never
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/switches.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// Notes each write to the table past its header: offset and length.
class TableWrites : public db::Storage {
 public:
  std::vector<std::pair<uint64_t, uint64_t>> writes;

  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    note(fd, offset, size);
    return Storage::pwrite(fd, data, size, offset);
  }
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    size_t size = 0;
    // A gathered write is noted once, with its length the sum of all its pieces.
    for (int i = 0; i < count; ++i) size += pieces[i].iov_len;
    note(fd, offset, size);
    return Storage::pwritev(fd, pieces, count, offset);
  }

 private:
  void note(int fd, off_t offset, size_t size) {
    // Writes starting below byte 32, and writes to any file other than roll.dbf, are not noted.
    if (offset >= 32 && dbtest::FaultyStorage::pathOf(fd).filename() == "roll.dbf")
      writes.emplace_back(offset, size);
  }
};

class GatheredWrite : public testing::Test {
 protected:
  void SetUp() override {
    // The switch's previous value is kept in hide_ and given back in TearDown.
    hide_ = rt::SetDeleted(false);
    dir_ = root_.drive('c');
    dbtest::createRoll(dir_);
    auto server = dbtest::openRoll(dir_);
    ASSERT_TRUE(server->BeginBatch());
    for (int i = 1; i <= kRows; ++i) dbtest::appendRow(*server, i);
    ASSERT_TRUE(server->EndBatch());
    // This snapshot of the table before any change is what the tests compare untouched rows
    // against.
    before_ = test::readFile(dir_ / "roll.dbf");
    // Header size and row length are read as little-endian 16-bit values from bytes 8–9 and 10–11;
    // for example, bytes 0x41 0x00 give 65.
    header_ = static_cast<unsigned char>(before_[8]) | static_cast<unsigned char>(before_[9]) << 8;
    row_ = static_cast<unsigned char>(before_[10]) | static_cast<unsigned char>(before_[11]) << 8;
  }
  void TearDown() override { rt::SetDeleted(hide_); }

  // Changes rows 10 and 14 in one batch, `between` run after the first; the table's writes.
  std::vector<std::pair<uint64_t, uint64_t>> changeTenAndFourteen(
      const std::function<void()>& between) {
    auto server = dbtest::openRoll(dir_);
    EXPECT_TRUE(server->BeginBatch());
    for (int r : {10, 14}) {
      server->GoTo(r);
      server->FieldPut("NAME", rt::Value("OURS " + std::to_string(r)));
      server->Commit();
      // The callback runs after row 10 is committed but before row 14 is touched, so whatever it
      // does happens inside the open batch.
      if (r == 10) between();
    }
    // The log is installed only around EndBatch, so the appends in SetUp and the edits above are
    // not recorded; only the batch's flush is.
    TableWrites log;
    dbtest::UseStorage use(log);
    EXPECT_TRUE(server->EndBatch()) << server->Status().Description();
    return log.writes;
  }
  // Records count from 1; with a header of 65 and rows of 20 bytes, record 10 starts at 65 + 9 ×
  // 20 = 245.
  uint64_t offsetOf(int record) const { return header_ + uint64_t(record - 1) * row_; }
  std::string rowOf(const std::string& table, int record) const {
    return table.substr(offsetOf(record), row_);
  }

  static constexpr int kRows = 40;
  test::TempRoot root_;
  fs::path dir_;
  bool hide_ = false;
  std::string before_;
  size_t header_ = 0, row_ = 0;
};

TEST_F(GatheredWrite, RecordsBetweenTwoChangesAreWrittenBackAsTheyStand) {
  test::Peer peer;
  const std::string table = (dir_ / "roll.dbf").string();
  const auto writes =
      changeTenAndFourteen([&] { ASSERT_EQ(peer.run("put " + table + " 12 NAME=PEER"), "ok"); });
  // A single write must start no later than the end of row 10 and reach at least the start of row
  // 14, so rows 11 to 13 ride along in it.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_LE(writes[0].first, offsetOf(10) + row_);
  EXPECT_GE(writes[0].first + writes[0].second, offsetOf(14));
  const std::string after = test::readFile(dir_ / "roll.dbf");
  // Row 12 keeps the peer's value, so what was written back for it is what stood on disk under the
  // batch's locks.
  EXPECT_NE(rowOf(after, 12).find("PEER"), std::string::npos) << rowOf(after, 12);
  for (int r : {10, 14}) EXPECT_NE(rowOf(after, r).find("OURS"), std::string::npos) << r;
  for (int r : {9, 11, 13, 15}) EXPECT_EQ(rowOf(after, r), rowOf(before_, r)) << r;
}

TEST_F(GatheredWrite, ARecordAnotherUserHoldsBetweenTwoChangesIsNotWritten) {
  test::Peer peer;
  // The peer holds record 12 from before the batch opens until the test ends.
  ASSERT_EQ(peer.run("record " + (dir_ / "roll.dbf").string() + " 12"), "ok");
  const auto writes = changeTenAndFourteen([] {});
  // With record 12 held, the flush splits into two writes, and neither may overlap row 12's bytes.
  ASSERT_EQ(writes.size(), 2u);
  for (const auto& [offset, length] : writes)
    EXPECT_TRUE(offset + length <= offsetOf(12) || offset >= offsetOf(13))
        << "a write over record 12 at " << offset << ", " << length << " bytes";
  const std::string after = test::readFile(dir_ / "roll.dbf");
  EXPECT_EQ(rowOf(after, 12), rowOf(before_, 12));
  for (int r : {10, 14}) EXPECT_NE(rowOf(after, r).find("OURS"), std::string::npos) << r;
  // An empty string means the index check found no problem.
  EXPECT_EQ(dbtest::checkIndexes(dir_), "");
}

}  // namespace
