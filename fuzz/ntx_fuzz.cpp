// Opens the input as an index over a small table, walks it both ways and seeks in it. No other
// program holds the input: the waits for one rebuilding it are taken as zero and the lock table
// is not read for one, so a damaged input is told so at the first look, through the same checks.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"
#include "tests/support/db/ntx_wait_seam.h"

namespace {

const std::string& table() {
  static const std::string file = [] {
    std::string name = (fuzz::scratch() / "table.dbf").string();
    db::DbServer::DBCreate(
        name,
        {{"NAME", 'C', 20, 0}, {"CITY", 'C', 10, 0}, {"CODE", 'N', 5, 0}, {"AMOUNT", 'N', 10, 2}});
    db::DbServer server(name, false, false);
    for (int i = 0; i < 200; ++i) {
      server.Append();
      server.FieldPut("NAME", rt::Value("N" + std::to_string(i * 37 % 200)));
      server.FieldPut("CITY", rt::Value("C" + std::to_string(i % 7)));
      server.FieldPut("CODE", rt::Value(i - 100));
      server.FieldPut("AMOUNT", rt::Value(i - 100.5));
      server.Commit();
    }
    return name;
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  db::setRebuildWait(std::chrono::milliseconds(0), std::chrono::milliseconds(0), false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dbf = table();
  std::string file = fuzz::writeInput("input.ntx", data, size);
  try {
    db::NtxIndex index(file, true, true);
    index.keyCount();
  } catch (const rt::RuntimeError&) {
  }
  try {
    db::DbServer server(dbf, true, true);
    if (!server.SetIndex(file)) return 0;
    int steps = 0;
    for (server.GoTop(); !server.EoF() && steps < 1000; server.Skip(1)) ++steps;
    for (server.GoBottom(); !server.BoF() && steps < 2000; server.Skip(-1)) ++steps;
    server.Seek(rt::Value("C1"), true);
    server.Seek(rt::Value(-3.5), false);
  } catch (const rt::RuntimeError&) {
  }
  return 0;
}
