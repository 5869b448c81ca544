#pragma once
// Shared helpers of the database tests: the reference files and small CSV reading.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/rt/switches.h"
#include "tests/support/child_process.h"

namespace dbtest {

// Whether `done` comes true within `bound`, looked at every millisecond.
inline bool cameWithin(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A batch dropped unless committed: BeginBatch on construction, AbortBatch on destruction
// unless Commit (EndBatch) was called.
class ScopedBatch {
 public:
  explicit ScopedBatch(db::DbServer& server) : server_(server), open_(server.BeginBatch()) {}
  ~ScopedBatch() {
    if (open_ && server_.InBatch()) server_.AbortBatch();
  }
  ScopedBatch(const ScopedBatch&) = delete;
  ScopedBatch& operator=(const ScopedBatch&) = delete;
  bool open() const { return open_; }
  bool Commit() {
    open_ = false;
    return server_.EndBatch();
  }

 private:
  db::DbServer& server_;
  bool open_;
};

// A journal's bytes, whole.
inline std::string encodeJournal(const db::Journal& journal) {
  const db::EncodedJournal encoded(journal);
  std::string out;
  for (const iovec& p : encoded.pieces())
    out.append(static_cast<const char*>(p.iov_base), p.iov_len);
  return out;
}

// A whole journal of a batch of `table` (its file `tableSize` bytes now) cut short, naming the
// file `other` beside it: rolled back, the page at 1024 of `other` (whose bytes `otherBytes`
// are, as the batch would have written them) would get the page's image of `fill` bytes.
inline std::string journalNaming(const std::string& table, uint64_t tableSize,
                                 const std::string& other, const std::string& otherBytes,
                                 char fill) {
  const std::string image(1024, fill);
  db::Journal j;
  j.table = table;
  j.files.push_back({table, tableSize, tableSize + 512});
  j.files.push_back({other, otherBytes.size(), otherBytes.size()});
  db::JournalRegion& region = j.regions.emplace_back();
  region.file = 1;
  region.offset = 1024;
  region.length = image.size();
  region.before = image;
  region.after.push_back(db::fingerprint(std::string_view(otherBytes).substr(1024, 1024)));
  return encodeJournal(j);
}

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(TAXSYNC_FIXTURES) / "ntx" / name;
}

// Files as the office's other programs leave them after everyday use (fixtures/peer).
inline std::filesystem::path peerFixture(const std::string& name) {
  return std::filesystem::path(TAXSYNC_FIXTURES) / "peer" / name;
}

inline std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lock offsets of the shared scheme: header (append) lock, + recno for records.
using db::kLockBase;

// A second process that holds what `take` took until the holder goes away.
using OtherProcess = test::HoldingProcess;

// A byte-range lock as another program takes it (process locks, not ours).
inline bool rawLock(const std::filesystem::path& file, uint64_t offset, uint64_t length,
                    short type) {
  int fd = open(file.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
}

// An exclusive open as another program marks it (a pack, a reindex): flock on the whole file.
inline bool rawMark(const std::filesystem::path& file) {
  int fd = open(file.c_str(), O_RDWR);
  return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A roll-shaped table "roll.dbf" with three indexes, for batch, crash and lock tests.
struct IndexDef {
  const char* file;
  const char* key;
};
inline const std::vector<IndexDef>& rollIndexes() {
  static const std::vector<IndexDef> defs = {
      {"key.ntx", "KEY"}, {"name.ntx", "UPPER(NAME)"}, {"amount.ntx", "STR(N,8)+KEY"}};
  return defs;
}

inline std::string rowKey(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "K%07d", i * 7919 % 100003);
  return key;
}

inline void createRoll(const std::filesystem::path& dir) {
  std::string table = (dir / "roll.dbf").string();
  db::DbServer::DBCreate(table, {{"KEY", 'C', 10, 0}, {"NAME", 'C', 20, 0}, {"N", 'N', 8, 0}});
  db::DbServer server(table, false, false);
  for (const IndexDef& d : rollIndexes()) server.CreateOrder((dir / d.file).string(), d.key);
}

inline std::unique_ptr<db::DbServer> openRoll(const std::filesystem::path& dir,
                                              bool shared = true) {
  std::vector<std::string> names;
  for (const IndexDef& d : rollIndexes()) names.push_back(d.file);
  auto server =
      std::make_unique<db::DbServer>((dir / "roll.dbf").string(), shared, false, "", names);
  if (server->Used())
    for (const IndexDef& d : rollIndexes()) server->SetIndex((dir / d.file).string());
  return server;
}

inline void appendRow(db::DbServer& server, int i) {
  server.Append();
  server.FieldPut("KEY", rt::Value(rowKey(i)));
  server.FieldPut("NAME", rt::Value("name " + std::to_string(i % 97)));
  server.FieldPut("N", rt::Value(i));
  server.Commit();
}

// A roll with `rows` rows, each appended on its own.
inline void seedRoll(const std::filesystem::path& dir, int rows) {
  createRoll(dir);
  auto server = openRoll(dir);
  for (int i = 1; i <= rows; ++i) {
    appendRow(*server, i);
    server->Unlock();
  }
}

// The roll's table and index files, one after another.
inline std::string rollBytes(const std::filesystem::path& dir) {
  std::string all;
  for (const char* f : {"roll.dbf", "key.ntx", "name.ntx", "amount.ntx"}) {
    std::ifstream in(dir / f, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

// Runs body in a child process that never returns into the test; finish() gives its exit code
// (3 for an exception, -1 when it was killed).
inline test::ChildProcess inChild(const std::function<int()>& body) {
  return test::ChildProcess([&body](test::ChildProcess::Link&) { return body(); });
}

// Writes batches of rows to the roll in a child process, killing it while its journal is
// present, until one dies leaving the journal "roll.jnl"; false when none did.
inline bool leaveJournal(const std::filesystem::path& dir, int rowsPerBatch) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    test::ChildProcess child = inChild([&] {
      auto server = openRoll(dir);
      for (int next = server->RecCount() + 1;;) {
        if (!server->BeginBatch()) return 2;
        for (int i = 0; i < rowsPerBatch; ++i) appendRow(*server, next++);
        if (!server->EndBatch()) return 3;
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(dir / "roll.jnl") &&
           std::chrono::steady_clock::now() < deadline) {
    }
    child.kill();
    if (std::filesystem::exists(dir / "roll.jnl")) return true;
  }
  return false;
}

// Another program appends rows "PEER<first + i>" to the roll as the office's programs do,
// each on its own; it knows nothing of journals (ours is out of its sight meanwhile).
struct PeerRows {
  int written = 0;      // rows appended and committed
  bool failed = false;  // it stopped at an error, as on an index a killed batch left half written
};
inline PeerRows peerAppends(const std::filesystem::path& dir, int first, int rows) {
  const std::filesystem::path journal = dir / "roll.jnl", away = dir / "elsewhere";
  const bool hidden = std::filesystem::exists(journal);
  if (hidden) std::filesystem::rename(journal, away);
  test::ChildProcess child([&](test::ChildProcess::Link& test) {
    auto server = openRoll(dir);
    int done = 0, failed = 0;
    try {
      for (; done < rows && server->Append(); ++done) {
        server->FieldPut("KEY", rt::Value("PEER" + std::to_string(first + done)));
        server->FieldPut("NAME", rt::Value("peer"));
        server->Commit();
        server->Unlock();
      }
    } catch (const std::exception&) {
      failed = 1;
    }
    test.send(std::to_string(done));
    return failed;
  });
  PeerRows peer;
  const std::optional<std::string> written = child.readLine();
  peer.written = written ? std::stoi(*written) : 0;
  peer.failed = child.finish() != 0;
  if (hidden) std::filesystem::rename(away, journal);
  return peer;
}

// Empty when every index holds exactly the entries a fresh build over the table gives and no
// row but a deleted one is blank; otherwise what differs.
inline std::string checkIndexes(const std::filesystem::path& dir) {
  bool hide = rt::SetDeleted(false);
  std::string problems;
  auto walk = [](db::DbServer& s) {
    std::vector<int32_t> order;
    for (s.GoTop(); !s.EoF(); s.Skip(1)) order.push_back(s.RecNo());
    return order;
  };
  for (const IndexDef& d : rollIndexes()) {
    db::DbServer kept((dir / "roll.dbf").string(), true, true);
    if (!kept.SetIndex((dir / d.file).string())) problems += std::string(d.file) + " fails; ";
    db::DbServer fresh((dir / "roll.dbf").string(), true, false);
    fresh.CreateOrder((dir / "fresh.ntx").string(), d.key);
    if (walk(kept) != walk(fresh)) problems += std::string(d.file) + " differs; ";
    fresh.Close();
    std::filesystem::remove(dir / "fresh.ntx");
  }
  db::DbServer rows((dir / "roll.dbf").string(), true, true);
  for (rows.GoTop(); !rows.EoF(); rows.Skip(1))
    if (!rows.Deleted() && rows.FieldGet("KEY").string() == std::string(10, ' '))
      problems += "blank row " + std::to_string(rows.RecNo()) + "; ";
  rt::SetDeleted(hide);
  return problems;
}

}  // namespace dbtest
