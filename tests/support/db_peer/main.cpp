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
//   truncate FILE SIZE                shortens (or lengthens) FILE in place
//   copy SOURCE TARGET                rewrites TARGET in place with SOURCE's bytes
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
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"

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

std::string processLock(const std::string& file, uint64_t offset, uint64_t length, short type) {
  int fd = descriptorOf(file);
  if (fd < 0) return "error cannot open " + file;
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  return answerOf(::fcntl(fd, F_SETLK, &range) == 0);
}

// Raises the header's count to the records the file's size holds, under the header lock.
bool countBySize(const std::string& table) {
  const int fd = descriptorOf(table);
  if (processLock(table, kLockBase, 1, F_WRLCK) != "ok") return false;
  unsigned char header[12] = {};
  struct stat st {};
  bool done = ::pread(fd, header, sizeof header, 0) == sizeof header && ::fstat(fd, &st) == 0;
  const uint32_t count = header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24;
  const int headerSize = header[8] | header[9] << 8, recordSize = header[10] | header[11] << 8;
  if (done && recordSize > 0 && st.st_size > headerSize) {
    const uint32_t held = static_cast<uint32_t>((st.st_size - headerSize) / recordSize);
    const unsigned char raised[4] = {
        static_cast<unsigned char>(held), static_cast<unsigned char>(held >> 8),
        static_cast<unsigned char>(held >> 16), static_cast<unsigned char>(held >> 24)};
    if (held > count) done = ::pwrite(fd, raised, 4, 4) == 4;
  }
  processLock(table, kLockBase, 1, F_UNLCK);
  return done;
}

// The table opened shared with the indexes named "index=NTX" among the values; nullptr when the
// table or one of them does not open.
std::unique_ptr<db::DbServer> openWithIndexes(const std::string& table,
                                              const std::vector<std::string>& values) {
  auto server = std::make_unique<db::DbServer>(table, true, false);
  if (!server->Used()) return nullptr;
  for (const std::string& assignment : values)
    if (assignment.starts_with("index=") && !server->SetIndex(assignment.substr(6))) return nullptr;
  return server;
}

// The values "FIELD=TEXT" into the current record.
void assign(db::DbServer& server, const std::vector<std::string>& values) {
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
  const auto server = openWithIndexes(table, values);
  if (!server) return "refused";
  for (int i = 0; i < count; ++i) {
    if (!server->Append()) return "refused";
    assign(*server, values);
    server->Commit();
  }
  server->Close();
  return "ok";
}

std::string put(const std::string& table, int record, const std::vector<std::string>& values) {
  const auto server = openWithIndexes(table, values);
  if (!server) return "refused";
  server->GoTo(record);
  if (server->RecNo() != record || !server->RLock(record)) return "refused";
  assign(*server, values);
  const bool written = server->Commit();
  server->Close();
  return written ? "ok" : "refused";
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
    int number = 0;  // of rows, or the record's
    in >> number;
    std::vector<std::string> values;
    for (std::string value; in >> value;) values.push_back(value);
    return command == "append" ? append(file, number, values) : put(file, number, values);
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
