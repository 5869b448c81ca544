// Opens the input as a table and reads every field of the first records.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "platform/db/servers/db_server.h"
#include "platform/rt/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = fuzz::writeInput("input.dbf", data, size);
  try {
    db::DbServer server(file, true, true);
    if (!server.Used()) return 0;
    int records = 0;
    for (server.GoTop(); !server.EoF() && records < 200; server.Skip(1), ++records) {
      for (int field = 1; field <= server.FCount(); ++field) server.FieldGet(rt::Value(field));
      server.Deleted();
    }
    server.GoBottom();
    server.Skip(-1);
  } catch (const rt::RuntimeError&) {
    // a clear error is the expected answer to a damaged file
  }
  return 0;
}
