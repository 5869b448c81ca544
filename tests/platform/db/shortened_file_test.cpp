// Another program shortens a table or an index we have open (a pack, a restore by copy) and
// later rewrites it whole: our reads give a clear error meanwhile and read the file afresh
// afterwards; nothing kills the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/file_map.h"
#include "platform/rt/error.h"
#include "tests/platform/db/db_test_util.h"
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
