// Another program shortens a table or an index we have open (a pack, a restore by copy) and
// later rewrites it whole: our reads give a clear error meanwhile and read the file afresh
// afterwards; nothing kills the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/file_map.h"
#include "platform/rt/error.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/db/ntx_wait_seam.h"
#include "tests/support/peer_process.h"
#include "tests/support/temp_root.h"

// Whether the address sanitizer's signal handler runs in this build (one compiler says so by a
// macro, the other by a feature test).
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#define ADDRESS_SANITIZER __has_feature(address_sanitizer)
#else
#define ADDRESS_SANITIZER 0
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 300;

// The records in key order with their keys.
std::vector<std::string> walk(db::DbServer& server) {
  std::vector<std::string> rows;
  for (server.GoTop(); !server.EoF(); server.Skip(1))
    rows.push_back(std::to_string(server.RecNo()) + " " + server.FieldGet("KEY").string());
  return rows;
}

struct Cut {
  const char* file;
  int keep;  // bytes left: < 0 counts records of the table
  std::function<void(db::DbServer&)> read;
};

class ShortenedFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.drive('c');
    dbtest::createRoll(dir_);
    auto server = dbtest::openRoll(dir_, false);
    for (int i = 1; i <= kRows; ++i) dbtest::appendRow(*server, i);
    server->Close();
    for (const char* file : {"roll.dbf", "key.ntx"})
      fs::copy_file(dir_ / file, dir_ / (std::string(file) + ".bak"));
  }
  // Runs the cuts in a child process: 0 when every read during a cut ended in a clear error
  // and every read after the file came back gave what it gave before.
  int readThroughCuts(const std::vector<Cut>& cuts) {
    auto server = dbtest::openRoll(dir_);
    server->SetOrder(rt::Value("KEY"));
    const std::vector<std::string> whole = walk(*server);
    test::Peer peer;
    int problems = whole.size() == kRows ? 0 : 1;
    for (const Cut& cut : cuts) {
      const fs::path file = dir_ / cut.file;
      const long keep =
          cut.keep >= 0 ? cut.keep : server->HeaderSize() - cut.keep * server->RecSize();
      peer.run("truncate " + file.string() + " " + std::to_string(keep));
      try {
        cut.read(*server);
        std::cerr << cut.file << " cut to " << keep << ": read without an error\n";
        ++problems;
      } catch (const rt::RuntimeError& e) {
        std::cerr << cut.file << " cut to " << keep << ": " << e.what() << "\n";
      }
      peer.run("copy " + file.string() + ".bak " + file.string());
      if (walk(*server) != whole) {
        std::cerr << cut.file << ": not read afresh after the copy\n";
        ++problems;
      }
    }
    return problems;
  }
  test::TempRoot root_;
  fs::path dir_;
};

TEST_F(ShortenedFiles, ReadsEndInAClearErrorAndReadAfreshOnceTheFileIsBack) {
  const auto walkAll = [](db::DbServer& server) { walk(server); };
  const auto seek = [](db::DbServer& server) { server.Seek(rt::Value(dbtest::rowKey(7))); };
  const std::vector<Cut> cuts = {
      {"roll.dbf", -10, walkAll},  // a pack
      {"roll.dbf", 0, [](db::DbServer& s) { s.GoTo(kRows / 2), s.FieldGet("KEY"); }},
      {"roll.dbf", -10, [](db::DbServer& s) { s.GoTo(kRows - 2), s.FieldBytes(1); }},
      {"key.ntx", 0, seek},  // a reindex begins
  };
  EXPECT_EXIT(std::exit(readThroughCuts(cuts)), testing::ExitedWithCode(0), "");
}

// Another program rebuilds the index in place under our shared open, its table changed
// meanwhile: it cuts the index to nothing, then writes a tree of other pages with the same
// version and root. A read while the index is cut, or only half written, ends in an error or
// gives the right record; once it is whole, every seek and walk gives the new tree's answers.
class IndexRebuiltInPlace : public ShortenedFiles {
 protected:
  void SetUp() override {
    ShortenedFiles::SetUp();
    const std::string table = test::readFile(dir_ / "roll.dbf");
    const size_t header = static_cast<unsigned char>(table[8]) | table[9] << 8,
                 record = static_cast<unsigned char>(table[10]) | table[11] << 8;
    std::string reversed = table;
    for (int i = 0; i < kRows; ++i)
      table.copy(reversed.data() + header + (kRows - 1 - i) * record, record, header + i * record);
    for (const auto& [name, bytes] : {std::pair{"a", table}, {"b", reversed}}) {
      const fs::path folder = dir_ / name;
      fs::create_directories(folder);
      root_.write(folder / "roll.dbf", bytes);
      db::DbServer built((folder / "roll.dbf").string(), false, false);
      built.CreateOrder((folder / "key.ntx").string(), "KEY");
    }
    const std::string tree = test::readFile(dir_ / "b" / "key.ntx");
    root_.write(dir_ / "b" / "key.half", tree.substr(0, tree.size() / 2));
    fs::create_directories(dir_ / "live");
    for (const char* file : {"roll.dbf", "key.ntx"})
      fs::copy_file(dir_ / "a" / file, dir_ / "live" / file);
  }

  static bool holds(db::DbServer& server, int row) {
    return server.FieldGet("KEY").string().starts_with(dbtest::rowKey(row));
  }

  // Whether each row's key finds that row, and a walk gives every row once, in key order.
  static bool rightAnswers(db::DbServer& server) {
    for (int i = 1; i <= kRows; ++i)
      if (!server.Seek(rt::Value(dbtest::rowKey(i))) || !holds(server, i)) return false;
    std::vector<std::string> keys;
    for (server.GoTop(); !server.EoF(); server.Skip(1))
      keys.push_back(server.FieldGet("KEY").string());
    return keys.size() == kRows && std::is_sorted(keys.begin(), keys.end()) &&
           std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  }

  // In a child process: the rebuilds, each read while the index is cut or half written and
  // again once it is whole; 0 when every answer was right or an error.
  int readThroughRebuilds() {
    const fs::path table = dir_ / "live" / "roll.dbf", index = dir_ / "live" / "key.ntx";
    db::DbServer server(table.string(), true, false);
    server.SetIndex(index.string());
    int problems = rightAnswers(server) ? 0 : 1;
    test::Peer peer;
    struct Rebuild {
      const char* from;  // the folder of the new table and tree
      const char* readWhile;
      std::function<void()> read;
    };
    const auto seek = [&] {
      if (server.Seek(rt::Value(dbtest::rowKey(7))) && !holds(server, 7))
        throw std::logic_error("a seek landed on another record");
    };
    const auto step = [&] { server.Skip(1); };
    const std::vector<Rebuild> rebuilds = {
        {"b", "cut", seek}, {"a", "cut", step}, {"b", "half written", seek}};
    for (const Rebuild& rebuild : rebuilds) {
      server.GoTop();  // the pages of the old tree in the cache, the cursor inside it
      for (int i = 0; i < kRows / 2; ++i) server.Skip(1);
      const fs::path from = dir_ / rebuild.from;
      peer.run("truncate " + index.string() + " 0");
      peer.run("copy " + (from / "roll.dbf").string() + " " + table.string());
      if (std::string(rebuild.readWhile) == "half written")
        peer.run("copy " + (from / "key.half").string() + " " + index.string());
      try {
        rebuild.read();
      } catch (const rt::RuntimeError&) {
        // a clear error while the index is cut
      } catch (const std::logic_error& e) {
        std::cerr << "read while " << rebuild.readWhile << ": " << e.what() << "\n";
        ++problems;
      }
      peer.run("copy " + (from / "key.ntx").string() + " " + index.string());
      if (!rightAnswers(server)) {
        std::cerr << "after the index " << rebuild.readWhile << " was rebuilt: wrong answers\n";
        ++problems;
      }
    }
    return problems;
  }
};

TEST_F(IndexRebuiltInPlace, ReadsGiveTheRightRecordOrAnError) {
  const std::string a = test::readFile(dir_ / "a" / "key.ntx"),
                    b = test::readFile(dir_ / "b" / "key.ntx");
  ASSERT_EQ(a.substr(2, 6), b.substr(2, 6)) << "the trees' versions and roots differ";
  ASSERT_NE(a, b);
  EXPECT_EXIT(std::exit(readThroughRebuilds()), testing::ExitedWithCode(0), "");
}

// Whether each record's key finds that record, and a walk gives every record once, in key order:
// the index is in line with the table.
bool inLine(db::DbServer& server) {
  const int rows = server.RecCount();
  for (int record = 1; record <= rows; ++record) {
    server.GoTo(record);
    const rt::Value key = server.FieldGet("KEY");
    if (!server.Seek(key) || server.RecNo() != record) return false;
  }
  std::vector<std::string> keys;
  for (server.GoTop(); !server.EoF(); server.Skip(1))
    keys.push_back(server.FieldGet("KEY").string());
  return keys.size() == static_cast<size_t>(rows) && std::is_sorted(keys.begin(), keys.end());
}

// The rebuild comes whole between our reads (the peer empties the index, takes its lock and
// writes the new tree: the same size, version and root), and again before our key changes: the
// reads give the new tree's answers and the changes go into the new tree.
TEST_F(IndexRebuiltInPlace, AtTheSameSizeBetweenReadsAndBeforeWritesIsReadAnew) {
  const auto run = [&] {
    const fs::path table = dir_ / "live" / "roll.dbf", index = dir_ / "live" / "key.ntx";
    db::DbServer server(table.string(), true, false);
    server.SetIndex(index.string());
    int problems = rightAnswers(server) ? 0 : 1;  // the whole tree cached
    test::Peer peer;
    const auto rebuild = [&](const char* from) {
      peer.run("copy " + (dir_ / from / "roll.dbf").string() + " " + table.string());
      if (peer.run("rebuild " + (dir_ / from / "key.ntx").string() + " " + index.string()) != "ok")
        ++problems;
    };
    rebuild("b");
    if (fs::file_size(index) != fs::file_size(dir_ / "a" / "key.ntx")) ++problems;
    if (!rightAnswers(server)) {
      std::cerr << "reads after the rebuild: wrong answers\n";
      ++problems;
    }
    rebuild("a");
    for (int record = 1; record <= 20; ++record) {
      server.GoTo(record);
      server.FieldPut("KEY", rt::Value(dbtest::rowKey(kRows + record)));
      if (!server.Commit()) ++problems;
      server.Unlock();
    }
    db::DbServer fresh(table.string(), true, false);  // reads the file, nothing cached
    fresh.SetIndex(index.string());
    if (!inLine(fresh)) {
      std::cerr << "key changes after the rebuild: the index is not in line\n";
      ++problems;
    }
    return problems;
  };
  EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}

// The other programs empty an index some time before they take its lock to write it anew: an
// open in that gap waits for the new tree, however long the gap lasts.
TEST_F(IndexRebuiltInPlace, AnOpenWhileItIsRebuiltWaitsForTheRebuild) {
  const fs::path index = dir_ / "live" / "key.ntx";
  test::Peer peer;
  ASSERT_TRUE(
      peer.start("rebuild " + (dir_ / "b" / "key.ntx").string() + " " + index.string() + " told"));
  ASSERT_EQ(peer.answer(), "emptied");
  const int looks = db::rebuildLooks();
  auto opened = std::async(std::launch::async,
                           [&] { return std::make_unique<db::NtxIndex>(index, true, false); });
  ASSERT_TRUE(
      dbtest::cameWithin([&] { return db::rebuildLooks() >= looks + 2; }, std::chrono::minutes(2)))
      << "the open did not look at the emptied index twice";
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the open did not wait for the rebuild";
  ASSERT_TRUE(peer.start("go on"));
  EXPECT_EQ(peer.answer(), "ok");
  const std::unique_ptr<db::NtxIndex> rebuilt = opened.get();
  EXPECT_TRUE(rebuilt->seek(dbtest::rowKey(1)));
  EXPECT_EQ(rebuilt->currentRecord(), static_cast<uint32_t>(kRows));
}

// An index that stays shorter than its header past the wait: in use while another program holds
// its lock (as one writing it does); damaged when others only have it open (they are named) or
// none has.
TEST_F(IndexRebuiltInPlace, AnIndexLeftShortIsInUseWhileLockedElsewhereElseDamaged) {
  const test::ShortRebuildWait wait;  // the peer's hold is steady
  const fs::path index = dir_ / "live" / "key.ntx";
  fs::resize_file(index, 0);
  const auto openError = [&] {
    try {
      db::NtxIndex opened(index, true, false);
    } catch (const rt::RuntimeError& e) {
      return e.error();
    }
    return rt::Error{};
  };
  {
    test::Peer peer;
    ASSERT_EQ(peer.run("open " + index.string() + " shared"), "ok");
    const rt::Error open = openError();
    EXPECT_EQ(open.genCode, rt::EG_CORRUPTION);
    EXPECT_TRUE(open.description.starts_with(
        "Damaged index: file shorter than its header (still open in db_peer (process "))
        << open.description;
    ASSERT_EQ(peer.run("header " + index.string()), "ok");
    const rt::Error writing = openError();
    EXPECT_EQ(writing.genCode, rt::EG_SHARED);
    EXPECT_EQ(writing.osCode, db::kIndexBeingWritten);
    EXPECT_EQ(writing.description, "Index is being written by another program");
    ASSERT_EQ(peer.run("close " + index.string()), "ok");
  }
  const rt::Error left = openError();
  EXPECT_EQ(left.genCode, rt::EG_CORRUPTION);
  EXPECT_EQ(left.description, "Damaged index: file shorter than its header");
}

// From here on the process's calls that look at a file's state, lock a range or read at an
// offset fail with EPERM.
bool refuseFileCalls() {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr))};
  for (long call : {
#ifdef SYS_fstat
           static_cast<long>(SYS_fstat),
#endif
           static_cast<long>(SYS_newfstatat), static_cast<long>(SYS_statx),
           static_cast<long>(SYS_fcntl), static_cast<long>(SYS_pread64)}) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Seeks in a shared index whose pages are all cached look at the header through the mapping and
// make no system call.
TEST_F(IndexRebuiltInPlace, SeeksOverCachedPagesMakeNoSystemCall) {
  const auto run = [&] {
    db::NtxIndex index(dir_ / "live" / "key.ntx", true, false);
    const auto seekAll = [&] {
      for (int i = 1; i <= kRows; ++i)
        if (!index.seek(dbtest::rowKey(i)) || index.currentRecord() != static_cast<uint32_t>(i))
          return false;
      return true;
    };
    if (!seekAll()) std::exit(2);
    if (!refuseFileCalls()) std::exit(3);
    try {
      std::exit(seekAll() ? 0 : 4);
    } catch (const rt::RuntimeError& e) {
      std::cerr << e.what() << "\n";
      std::exit(5);
    }
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// A private copy of a mapped page keeps what we write into it until the file loses the page:
// emptied and written again with the same bytes, it shows the file's bytes.
TEST(FileMapGuard, ACopyLosesItsChangesWhenTheFileIsEmptied) {
  test::TempRoot root;
  const std::string bytes(2 * 4096, 'x');
  const fs::path file = root.write(root.drive('c') / "copy.bin", bytes);
  const int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  db::FileMap copy;
  ASSERT_TRUE(copy.mapCopy(fd, 1024));
  char byte = 0;
  ASSERT_TRUE(copy.write(1000, "m", 1));
  ASSERT_TRUE(copy.read(1000, &byte, 1));
  EXPECT_EQ(byte, 'm');
  ASSERT_EQ(::pwrite(fd, "y", 1, 1000), 1);  // a write of the file leaves the copy as it is
  ASSERT_TRUE(copy.read(1000, &byte, 1));
  EXPECT_EQ(byte, 'm');
  test::Peer peer;
  root.write(root.drive('c') / "copy.src", bytes);
  ASSERT_EQ(peer.run("copy " + (root.drive('c') / "copy.src").string() + " " + file.string()),
            "ok");
  ASSERT_TRUE(copy.read(1000, &byte, 1));
  EXPECT_EQ(byte, 'x');
  ::close(fd);
}

// A map of ours cut short reports it; a bus error anywhere else still ends the process.
// Another program cuts the table to half while we have it open: an append, in a batch or on
// its own, reads the count and the size again under the header lock and writes nothing into
// the hole; the file stays as the other program left it.
TEST_F(ShortenedFiles, NoRecordIsAppendedIntoAHole) {
  auto server = dbtest::openRoll(dir_);
  const uintmax_t half = fs::file_size(dir_ / "roll.dbf") / 2;
  test::Peer peer;
  ASSERT_EQ(peer.run("truncate " + (dir_ / "roll.dbf").string() + " " + std::to_string(half)),
            "ok");
  ASSERT_TRUE(server->BeginBatch());
  EXPECT_FALSE(server->LockAppends());
  EXPECT_EQ(server->LastError().genCode, rt::EG_CORRUPTION);
  EXPECT_EQ(server->LastError().description, "File shorter than its header's 300 records");
  EXPECT_THROW(server->Append(), rt::RuntimeError);
  server->AbortBatch();
  EXPECT_THROW(server->Append(), rt::RuntimeError);
  server.reset();
  EXPECT_EQ(fs::file_size(dir_ / "roll.dbf"), half);
}

TEST(FileMapGuard, OnlyOurMapsAreGuarded) {
  test::TempRoot root;
  const fs::path file = root.write(root.drive('c') / "cut.bin", std::string(3 * 4096, 'x'));
  const auto cutUnder = [&] {
    const int fd = ::open(file.c_str(), O_RDWR);
    db::FileMap guarded;
    char byte = 0;
    if (!guarded.map(fd, 3 * 4096) || !guarded.read(8192, &byte, 1) || byte != 'x') std::exit(2);
    const auto* other =
        static_cast<const volatile char*>(::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (::ftruncate(fd, 10) != 0) std::exit(3);
    if (guarded.read(8192, &byte, 1) || !guarded.faulted()) std::exit(4);
    if (guarded.read(0, &byte, 1) || !guarded.map(fd, 10) || !guarded.read(0, &byte, 1))
      std::exit(5);
    std::cerr << other[8192];  // not ours
    std::exit(0);
  };
#if ADDRESS_SANITIZER
  EXPECT_DEATH(cutUnder(), "BUS");  // the sanitizer's handler reports the bus error and exits
#else
  EXPECT_EXIT(cutUnder(), testing::KilledBySignal(SIGBUS), "");
#endif
}

}  // namespace
