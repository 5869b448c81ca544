// db_peer: does to DBF, NTX and text files what the office's other programs do, one command
// at a time, so tests can run beside it. Commands come from the arguments (one per argument)
// and then from standard input (one per line) until "exit" or the end of the input; each is
// answered with one line: "ok", "refused" (a mark or lock another holder has) or "error ...".
//
//   open FILE shared|exclusive        marks an open with flock(2), never waiting
//   lock FILE OFFSET LENGTH [shared]  a process (fcntl) lock on FILE, never waiting
//   record FILE RECNO                 the record lock: one byte at 1,000,000,000 + RECNO
//   filelock FILE                     the file lock: 1,000,000,001 to 2,000,000,000
//   header FILE                       the header (append) lock, or an index's lock: 1,000,000,000
//   unlock FILE OFFSET LENGTH
//   close FILE                        closes FILE: its mark goes, and every process lock on it
//   append TABLE COUNT [bysize] [index=NTX]... [FIELD=TEXT]...
//                                     appends COUNT rows (a shared open keeping the indexes
//                                     current); closing that open drops the process locks on
//                                     TABLE, as any close does. bysize: counts the rows by the
//                                     file's size, as some programs do, not by the header
//   put TABLE RECNO [index=NTX]... [FIELD=TEXT]...
//                                     changes record RECNO under its lock (a shared open keeping
//                                     the indexes current)
//   memos TABLE COUNT SIZE NAME       appends COUNT rows, field TAG NAME-i and memo field TEXT
//                                     test::peerMemoText(tag, 0, SIZE), with its own file calls
//                                     as the other programs make them: each text written under
//                                     the memo lock (a process lock on the first byte of the
//                                     .dbt, waited for), its row under the header lock
//   rememos TABLE ROUNDS NAME SIZE    ROUNDS times, gives each row whose TAG begins with NAME a
//                                     new text peerMemoText(tag, round, SIZE), under its record
//                                     lock and the memo lock
//   truncate FILE SIZE                shortens (or lengthens) FILE in place
//   copy SOURCE TARGET                rewrites TARGET in place with SOURCE's bytes
//   rebuild SOURCE TARGET [GAPMS|told]
//                                     rebuilds the index TARGET in place with SOURCE's bytes, as
//                                     the other programs' INDEX ON ... TO does: a shared open
//                                     empties it, GAPMS later (default 9) takes its index lock
//                                     (waited for), writes it whole and closes it. told: says
//                                     "emptied" once it is empty and goes on to lock it when the
//                                     test sends the next line
//   rebuilds SOURCE TARGET COUNT GAPMS PAUSEMS
//                                     COUNT rebuilds as "rebuild", PAUSEMS apart
//   reindexes TABLE TARGET FORMS GAPMS PAUSEMS
//                                     rebuilds of the index TARGET from TABLE's rows, PAUSEMS
//                                     apart, for FORMS, as the other programs' INDEX ON ... TO does
//                                     in place with TARGET's key and condition: a shared open
//                                     empties it, the tree is built from the rows, and GAPMS
//                                     later it takes the index lock (waited for), writes the tree
//                                     whole and closes it
//   sleep MS
//   exit
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "tests/support/peer_process.h"

namespace {

constexpr uint64_t kLockBase = 1'000'000'000;

std::map<std::string, int> descriptors;

// The descriptor held for a file, opened on first use.
int descriptorOf(const std::string& file) {
  auto it = descriptors.find(file);
  if (it != descriptors.end()) return it->second;
  int fd = ::open(file.c_str(), O_RDWR);
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY);
  if (fd >= 0) descriptors[file] = fd;
  return fd;
}

std::string answerOf(bool done) {
  return done ? "ok" : "refused";
}

// A process (fcntl) lock of `type` (F_WRLCK, F_RDLCK, F_UNLCK) on a range, never waiting.
bool setLock(int fd, uint64_t offset, uint64_t length, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  return ::fcntl(fd, F_SETLK, &range) == 0;
}

std::string processLock(const std::string& file, uint64_t offset, uint64_t length, short type) {
  int fd = descriptorOf(file);
  if (fd < 0) return "error cannot open " + file;
  return answerOf(setLock(fd, offset, length, type));
}

uint32_t get32(const unsigned char* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24;
}

void put32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Raises the header's count to the records the file's size holds, under the header lock.
bool countBySize(const std::string& table) {
  const int fd = descriptorOf(table);
  if (processLock(table, kLockBase, 1, F_WRLCK) != "ok") return false;
  unsigned char header[12] = {};
  struct stat st {};
  bool done = ::pread(fd, header, sizeof header, 0) == sizeof header && ::fstat(fd, &st) == 0;
  const uint32_t count = get32(header + 4);
  const int headerSize = header[8] | header[9] << 8, recordSize = header[10] | header[11] << 8;
  if (done && recordSize > 0 && st.st_size > headerSize) {
    const uint32_t held = static_cast<uint32_t>((st.st_size - headerSize) / recordSize);
    unsigned char raised[4];
    put32(raised, held);
    if (held > count) done = ::pwrite(fd, raised, 4, 4) == 4;
  }
  processLock(table, kLockBase, 1, F_UNLCK);
  return done;
}

// A shared open of the table with the indexes named by "index=" values: "ok", else the answer
// that says why not ("refused", or "error" with the reason an index did not open).
std::string openWithIndexes(db::DbServer& server, const std::vector<std::string>& values) {
  if (!server.Used()) return "refused";
  for (const std::string& value : values)
    if (value.starts_with("index=") && !server.SetIndex(value.substr(6))) {
      const int code = server.LastError().genCode;
      if (code == rt::EG_SHARED || code == rt::EG_LOCK) return "refused";
      return "error " + value.substr(6) + " did not open: " + server.Status().Caption();
    }
  return "ok";
}

// Stores the FIELD=TEXT values into the current record.
void putFields(db::DbServer& server, const std::vector<std::string>& values) {
  for (const std::string& assignment : values) {
    size_t equals = assignment.find('=');
    if (assignment.starts_with("index=") || equals == std::string::npos) continue;
    server.FieldPut(rt::Value(assignment.substr(0, equals)),
                    rt::Value(assignment.substr(equals + 1)));
  }
}

std::string append(const std::string& table, int count, const std::vector<std::string>& values) {
  if (std::find(values.begin(), values.end(), "bysize") != values.end() && !countBySize(table))
    return "refused";
  db::DbServer server(table, true, false);
  if (const std::string opened = openWithIndexes(server, values); opened != "ok") return opened;
  for (int i = 0; i < count; ++i) {
    if (!server.Append()) return "refused";
    putFields(server, values);
    server.Commit();
  }
  server.Close();
  return "ok";
}

std::string put(const std::string& table, int record, const std::vector<std::string>& values) {
  db::DbServer server(table, true, false);
  if (const std::string opened = openWithIndexes(server, values); opened != "ok") return opened;
  server.GoTo(record);
  if (server.EoF() || !server.LockCurrentRecord()) return "refused";
  putFields(server, values);
  server.Commit();
  server.Close();
  return "ok";
}

// A process lock waited for, as the other programs wait for the memo, header and record locks
// (here within two minutes, however loaded the machine).
bool waitForLock(int fd, uint64_t offset) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!setLock(fd, offset, 1, F_WRLCK)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

void unlockByte(int fd, uint64_t offset) {
  setLock(fd, offset, 1, F_UNLCK);
}

// A table's record layout from its header: each field's offset in the record and its length.
struct Layout {
  uint32_t headerSize = 0, recordSize = 0;
  std::map<std::string, std::pair<uint32_t, uint32_t>> fields;
};

Layout layoutOf(int fd) {
  unsigned char header[32];
  if (::pread(fd, header, 32, 0) != 32) throw std::runtime_error("no header");
  Layout layout;
  layout.headerSize = header[8] | header[9] << 8u;
  layout.recordSize = header[10] | header[11] << 8u;
  uint32_t offset = 1;
  for (off_t at = 32;; at += 32) {
    char field[32];
    if (::pread(fd, field, 32, at) != 32 || field[0] == 0x0D) break;
    const auto length = static_cast<unsigned char>(field[16]);
    layout.fields[std::string(field, strnlen(field, 11))] = {offset, length};
    offset += length;
  }
  return layout;
}

// Writes the text after the last one under the memo lock: the next free block read, the text
// and its end byte written there, the header set past it. Its first block.
uint32_t writeMemo(int dbt, const std::string& text) {
  if (!waitForLock(dbt, 0)) throw std::runtime_error("memo lock not granted");
  unsigned char header[4];
  if (::pread(dbt, header, 4, 0) != 4) throw std::runtime_error("no memo header");
  const uint32_t block = get32(header);
  std::string bytes = text + "\x1A\x1A";
  bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
  const bool whole =
      ::pwrite(dbt, bytes.data(), bytes.size(), off_t(block) * 512) == ssize_t(bytes.size());
  put32(header, block + static_cast<uint32_t>(bytes.size() / 512));
  const bool counted = ::pwrite(dbt, header, 4, 0) == 4;
  unlockByte(dbt, 0);
  if (!whole || !counted) throw std::runtime_error("memo not written");
  return block;
}

std::string blockField(uint32_t block) {
  char field[16];
  std::snprintf(field, sizeof field, "%10u", block);
  return field;
}

// A table with the fields TAG (text) and TEXT (memo), and its memo file, as the peer writes them.
struct MemoTable {
  int dbf = -1, dbt = -1;
  Layout layout;
  uint32_t tagAt = 0, tagLength = 0, textAt = 0;

  explicit MemoTable(const std::string& table) {
    const std::string memo =
        table.substr(0, table.size() - 3) + (table.ends_with("DBF") ? "DBT" : "dbt");
    dbf = descriptorOf(table);
    dbt = descriptorOf(memo);
    if (dbf < 0 || dbt < 0) throw std::runtime_error("cannot open " + table);
    layout = layoutOf(dbf);
    std::tie(tagAt, tagLength) = layout.fields.at("TAG");
    textAt = layout.fields.at("TEXT").first;
  }
  uint32_t rows() const {
    unsigned char header[4];
    if (::pread(dbf, header, 4, 4) != 4) throw std::runtime_error("no header");
    return get32(header);
  }
  off_t recordAt(uint32_t row) const {
    return layout.headerSize + off_t(row - 1) * layout.recordSize;
  }
};

std::string appendMemos(const std::string& table, int count, int size, const std::string& name) {
  const MemoTable t(table);
  for (int i = 1; i <= count; ++i) {
    const std::string tag = name + "-" + std::to_string(i);
    std::string record(t.layout.recordSize, ' ');
    record.replace(t.tagAt, tag.size(), tag);
    record.replace(t.textAt, 10, blockField(writeMemo(t.dbt, test::peerMemoText(tag, 0, size))));
    record += '\x1A';
    if (!waitForLock(t.dbf, kLockBase)) return "refused";
    const uint32_t row = t.rows() + 1;
    unsigned char counted[4];
    put32(counted, row);
    const bool written =
        ::pwrite(t.dbf, record.data(), record.size(), t.recordAt(row)) == ssize_t(record.size()) &&
        ::pwrite(t.dbf, counted, 4, 4) == 4;
    unlockByte(t.dbf, kLockBase);
    if (!written) return "error row not written";
  }
  return "ok";
}

std::string rewriteMemos(const std::string& table, int rounds, const std::string& name, int size) {
  const MemoTable t(table);
  for (int round = 1; round <= rounds; ++round) {
    for (uint32_t row = 1, rows = t.rows(); row <= rows; ++row) {
      std::string tag(t.tagLength, ' ');
      if (::pread(t.dbf, tag.data(), t.tagLength, t.recordAt(row) + t.tagAt) !=
          ssize_t(t.tagLength))
        return "error row not read";
      tag.erase(tag.find_last_not_of(' ') + 1);
      if (!tag.starts_with(name + "-")) continue;
      if (!waitForLock(t.dbf, kLockBase + row)) return "refused";
      const std::string field = blockField(writeMemo(t.dbt, test::peerMemoText(tag, round, size)));
      const bool written = ::pwrite(t.dbf, field.data(), 10, t.recordAt(row) + t.textAt) == 10;
      unlockByte(t.dbf, kLockBase + row);
      if (!written) return "error row not written";
    }
  }
  return "ok";
}

std::string copy(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
  if (!in || fd < 0) return "error cannot copy " + source + " to " + target;
  bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return whole ? "ok" : "error short write to " + target;
}

// The gap of a rebuild between emptying the index and locking it: a time, or the test's word.
struct Gap {
  int ms = 9;
  bool told = false;
  void pass() const {
    if (!told) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    std::cout << "emptied" << std::endl;
    std::string line;
    std::getline(std::cin, line);
  }
};

std::string rebuild(const std::string& source, const std::string& target, const Gap& gap) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int fd = ::open(target.c_str(), O_RDWR);
  if (!in || fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    if (fd >= 0) ::close(fd);
    return "error cannot rebuild " + target + " from " + source;
  }
  gap.pass();
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kLockBase);
  range.l_len = 1;
  bool whole = ::fcntl(fd, F_SETLKW, &range) == 0 &&
               ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  range.l_type = F_UNLCK;
  ::fcntl(fd, F_SETLK, &range);
  ::close(fd);
  return whole ? "ok" : "error short write to " + target;
}

// A fresh index of the table's rows with the key and condition of an index's header page.
std::string freshTree(const std::string& table, const std::string& header) {
  const std::string key(header.c_str() + 22), condition(header.c_str() + 282);
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("db_peer_" + std::to_string(::getpid()) + ".ntx");
  {
    db::DbServer server(table, true, true);
    if (!server.Used() || !server.CreateOrder(scratch.string(), key, condition))
      throw std::runtime_error("cannot index " + table);
  }
  std::ifstream in(scratch, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(scratch);
  return bytes;
}

std::string reindex(const std::string& table, const std::string& target, int gapMs) {
  const int fd = ::open(target.c_str(), O_RDWR);
  std::string header(1024, '\0'), bytes;
  try {
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0 ||
        ::pread(fd, header.data(), header.size(), 0) != ssize_t(header.size()) ||
        ::ftruncate(fd, 0) != 0)
      throw std::runtime_error("not opened");
    bytes = freshTree(table, header);
  } catch (const std::exception&) {
    if (fd >= 0) ::close(fd);
    return "error cannot reindex " + target + " from " + table;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  const bool whole = waitForLock(fd, kLockBase) &&
                     ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
  unlockByte(fd, kLockBase);
  ::close(fd);
  return whole ? "ok" : "error short write to " + target;
}

std::string run(const std::string& line) {
  std::istringstream in(line);
  std::string command, file;
  in >> command >> file;
  if (command == "open") {
    std::string mode;
    in >> mode;
    int fd = descriptorOf(file);
    if (fd < 0) return "error cannot open " + file;
    return answerOf(::flock(fd, (mode == "exclusive" ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0);
  }
  if (command == "lock" || command == "unlock") {
    uint64_t offset = 0, length = 0;
    std::string mode;
    in >> offset >> length >> mode;
    short type = command == "unlock" ? F_UNLCK : mode == "shared" ? F_RDLCK : F_WRLCK;
    return processLock(file, offset, length, type);
  }
  if (command == "record") {
    uint64_t record = 0;
    in >> record;
    return processLock(file, kLockBase + record, 1, F_WRLCK);
  }
  if (command == "filelock") return processLock(file, kLockBase + 1, kLockBase, F_WRLCK);
  if (command == "header") return processLock(file, kLockBase, 1, F_WRLCK);
  if (command == "close") {
    auto it = descriptors.find(file);
    if (it != descriptors.end()) ::close(it->second);
    descriptors.erase(file);
    return "ok";
  }
  if (command == "append" || command == "put") {
    int count = 0;
    in >> count;
    std::vector<std::string> values;
    for (std::string value; in >> value;) values.push_back(value);
    return command == "append" ? append(file, count, values) : put(file, count, values);
  }
  if (command == "memos" || command == "rememos") {
    int count = 0, size = 0;
    std::string name;
    if (command == "memos") {
      in >> count >> size >> name;
      return appendMemos(file, count, size, name);
    }
    in >> count >> name >> size;
    return rewriteMemos(file, count, name, size);
  }
  if (command == "truncate") {
    off_t size = 0;
    in >> size;
    return ::truncate(file.c_str(), size) == 0 ? "ok" : "error cannot truncate " + file;
  }
  if (command == "copy") {
    std::string target;
    in >> target;
    return copy(file, target);
  }
  if (command == "rebuild") {
    std::string target, gapText;
    in >> target >> gapText;
    Gap gap;
    gap.told = gapText == "told";
    if (!gapText.empty() && !gap.told) gap.ms = std::stoi(gapText);
    return rebuild(file, target, gap);
  }
  if (command == "rebuilds") {
    std::string target;
    int count = 0, gapMs = 0, pauseMs = 0;
    in >> target >> count >> gapMs >> pauseMs;
    for (int i = 0; i < count; ++i) {
      if (const std::string done = rebuild(file, target, Gap{gapMs}); done != "ok") return done;
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return "ok";
  }
  if (command == "reindexes") {
    std::string target;
    int forMs = 0, gapMs = 0, pauseMs = 0;
    in >> target >> forMs >> gapMs >> pauseMs;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
    while (std::chrono::steady_clock::now() < end) {
      if (const std::string done = reindex(file, target, gapMs); done != "ok") return done;
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return "ok";
  }
  if (command == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(file)));
    return "ok";
  }
  return "error unknown command: " + line;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> commands(argv + 1, argv + argc);
  auto answer = [](const std::string& line) {
    std::string reply;
    try {
      reply = run(line);
    } catch (const std::exception& e) {
      reply = std::string("error ") + e.what();
    }
    std::cout << reply << std::endl;
  };
  for (const std::string& command : commands) {
    if (command == "exit") return 0;
    answer(command);
  }
  for (std::string line; std::getline(std::cin, line) && line != "exit";)
    if (!line.empty()) answer(line);
  return 0;
}
