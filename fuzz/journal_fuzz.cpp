// Reads the input as a rollback journal: as it is (its own fingerprint checked), and with its
// fingerprint put right, so that every field behind it is read. A journal that decodes is laid
// beside a small table, its own index and another table with its index, and recovered by an
// opener naming the table's index, then read as the table's kept journal: each in time in
// proportion to its bytes, never a crash, never a write to a file but the table's own (the
// other table and its index stay as they were, no other file appears). This build reads a
// journal's head and bounds it in kilobytes (TAXSYNC_SMALL_JOURNAL_BOUND), so that inputs pass
// both. The scratch folder goes when the run ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/error.h"

namespace {

namespace fs = std::filesystem;

// The scratch folder, removed when the process ends.
struct Scratch {
  const fs::path path = fuzz::scratch();
  ~Scratch() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};
Scratch removedAtTheEnd;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A table of `rows` rows with an index on NAME, made once in its own folder: its files' bytes.
std::map<std::string, std::string> made(const std::string& name, int rows) {
  const fs::path folder = fuzz::scratch() / ("made_" + name);
  fs::create_directories(folder);
  const fs::path table = folder / (name + ".dbf");
  db::DbServer::DBCreate(table.string(), {{"NAME", 'C', 20, 0}, {"CODE", 'N', 5, 0}});
  {
    db::DbServer server(table.string(), false, false);
    for (int i = 0; i < rows; ++i) {
      server.Append();
      server.FieldPut("NAME", rt::Value("N" + std::to_string(i)));
      server.FieldPut("CODE", rt::Value(i));
      server.Commit();
    }
    server.CreateOrder((folder / (name + ".ntx")).string(), "NAME");
  }
  std::map<std::string, std::string> files;
  for (const char* ext : {".dbf", ".ntx"}) files[name + ext] = read(folder / (name + ext));
  fs::remove_all(folder);
  return files;
}

// The files as made once; each input starts from them.
const std::map<std::string, std::string>& pristine() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> all = made("table", 60);
    all.merge(made("other", 80));
    return all;
  }();
  return files;
}

const fs::path& folder() {
  static const fs::path path = fuzz::scratch() / "data";
  return path;
}

// Nothing but the table's own files changed, and no file but the journal's names appeared.
void requireOnlyTheTablesFiles() {
  const std::set<std::string> journals = {"table.jnl", "table.jnl.kept", "table.jnl.settled"};
  for (const fs::directory_entry& entry : fs::directory_iterator(folder())) {
    const std::string name = entry.path().filename().string();
    if (name == "table.dbf" || name == "table.ntx" || journals.count(name)) continue;
    const auto made = pristine().find(name);
    if (made == pristine().end() || read(entry.path()) != made->second) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  db::decodeJournal(input);
  db::journalFileNames(input);
  db::journalHeadFiles(input);
  std::string sealed(input);
  char check[8];
  db::put64(check, db::fingerprint(sealed));
  sealed.append(check, 8);
  if (!db::decodeJournal(sealed)) return 0;
  fs::remove_all(folder());
  fs::create_directories(folder());
  for (const auto& [name, bytes] : pristine()) write(folder() / name, bytes);
  const fs::path table = folder() / "table.dbf";
  write(db::journalPath(table), sealed);
  try {
    db::Pager::recover(table, {}, {"table.ntx"});
  } catch (const rt::RuntimeError&) {
  }
  requireOnlyTheTablesFiles();
  fs::remove(db::journalPath(table));
  if (!fs::exists(db::keptJournalPath(table))) write(db::keptJournalPath(table), sealed);
  db::Pager::keptTableWrites(table);
  db::Pager::keptIndexes(table);
  requireOnlyTheTablesFiles();
  fs::remove_all(folder());
  return 0;
}
