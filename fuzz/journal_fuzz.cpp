// Reads the input as a rollback journal: as it is (its own fingerprint checked), and with its
// fingerprint put right, so that every field behind it is read. A journal that decodes is laid
// beside a small table and recovered, then read as the table's kept journal: each in time in
// proportion to its bytes, never a crash, never a write outside the table's files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/error.h"

namespace {

namespace fs = std::filesystem;

// The table's bytes as made once; each input starts from them.
const std::string& pristine() {
  static const std::string bytes = [] {
    const fs::path name = fuzz::scratch() / "made.dbf";
    db::DbServer::DBCreate(name.string(), {{"NAME", 'C', 20, 0}, {"CODE", 'N', 5, 0}});
    {
      db::DbServer server(name.string(), false, false);
      for (int i = 0; i < 60; ++i) {
        server.Append();
        server.FieldPut("NAME", rt::Value("N" + std::to_string(i)));
        server.FieldPut("CODE", rt::Value(i));
        server.Commit();
      }
    }
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  db::decodeJournal(input);
  db::journalFileNames(input);
  std::string sealed(input);
  char check[8];
  db::put64(check, db::fingerprint(sealed));
  sealed.append(check, 8);
  if (!db::decodeJournal(sealed)) return 0;
  const fs::path table = fuzz::scratch() / "table.dbf";
  write(table, pristine());
  write(db::journalPath(table), sealed);
  try {
    db::Pager::recover(table);
  } catch (const rt::RuntimeError&) {
  }
  fs::remove(db::journalPath(table));
  if (!fs::exists(db::keptJournalPath(table))) write(db::keptJournalPath(table), sealed);
  db::Pager::keptTableWrites(table);
  db::Pager::keptIndexes(table);
  fs::remove(db::keptJournalPath(table));
  return 0;
}
