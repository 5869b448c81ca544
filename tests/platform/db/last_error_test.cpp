// A server keeps the error of its last failed open or write: the file it names stays apart from
// the text (an index file where an index lock was refused), the network-error flag follows a
// refusal by another user, the status is made from it (and kept, so that its text stays
// readable), and a successful open clears it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/db/servers/db_server.h"
#include "platform/rt/error_handler.h"
#include "tests/platform/db/db_test_util.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using dbtest::kLockBase;

class LastError : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = db::SetLockWaitBound(std::chrono::milliseconds(200));
    dir_ = root_.drive('c');
    dbtest::createRoll(dir_);
    rt::NetErr(false);
  }
  void TearDown() override {
    db::SetLockWaitBound(saved_);
    rt::NetErr(false);
  }
  test::TempRoot root_;
  fs::path dir_;
  std::chrono::milliseconds saved_{};
};

struct Refusal {
  const char* name;
  // Makes the failure on a server and gives the server.
  std::function<std::unique_ptr<db::DbServer>(const fs::path& dir)> fail;
  int genCode;
  const char* file;  // the file named, empty for none
  const char* operation;
  const char* kind;  // the status name symbol's key
  bool netErr;
  const char* caption;  // how the status text begins, "@" standing for the file as named
};

std::string expanded(std::string pattern, const std::string& file) {
  if (const std::size_t at = pattern.find('@'); at != std::string::npos)
    pattern.replace(at, 1, file);
  return pattern;
}

TEST_F(LastError, NamesTheFileApartFromTheTextAndSetsTheStatus) {
  const std::vector<Refusal> refusals = {
      {"open of a table held exclusively",
       [](const fs::path& dir) {
         dbtest::OtherProcess other([&] { return dbtest::rawMark(dir / "roll.dbf"); });
         EXPECT_TRUE(other.held());
         return std::make_unique<db::DbServer>((dir / "roll.dbf").string(), true, false);
       },
       rt::EG_SHARED, "roll.dbf", "DbServer:Init", "INUSE", true,
       "File is open exclusively elsewhere: @"},
      {"append under another user's header lock",
       [](const fs::path& dir) {
         auto server = dbtest::openRoll(dir);
         dbtest::OtherProcess other(
             [&] { return dbtest::rawLock(dir / "roll.dbf", kLockBase, 1, F_WRLCK); });
         EXPECT_TRUE(other.held());
         EXPECT_FALSE(server->Append());
         return server;
       },
       rt::EG_APPENDLOCK, "roll.dbf", "DbServer:Append", "FAILED", true, "Append lock refused: @"},
      {"batch that must settle a journal under another user's index lock",
       [](const fs::path& dir) {
         auto server = dbtest::openRoll(dir);
         EXPECT_TRUE(dbtest::leaveJournal(dir, 40));
         dbtest::OtherProcess other(
             [&] { return dbtest::rawLock(dir / "name.ntx", kLockBase, 1, F_WRLCK); });
         EXPECT_TRUE(other.held());
         EXPECT_FALSE(server->BeginBatch());
         return server;
       },
       rt::EG_LOCK, "name.ntx", "DbServer:BeginBatch", "LOCKED", true, "Locked by another user: @"},
      {"damaged index",
       [](const fs::path& dir) {
         std::ofstream(dir / "bad.ntx", std::ios::binary) << std::string(1024, 'x');
         auto server = dbtest::openRoll(dir);
         EXPECT_FALSE(server->SetIndex((dir / "bad.ntx").string()));
         return server;
       },
       rt::EG_CORRUPTION, "bad.ntx", "DbServer:SetIndex", "DAMAGED", false, "@: Damaged index: "},
      {"unknown driver",
       [](const fs::path& dir) {
         return std::make_unique<db::DbServer>((dir / "roll.dbf").string(), true, false, "NOSUCH");
       },
       rt::EG_UNSUPPORTED, "", "DbServer:Init", "DRIVER", false, "Unknown database driver: NOSUCH"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    rt::NetErr(false);
    const std::unique_ptr<db::DbServer> server = r.fail(dir_);
    const rt::Error& error = server->LastError();
    EXPECT_EQ(error.genCode, r.genCode);
    EXPECT_EQ(fs::path(error.fileName).filename().string(), r.file);
    EXPECT_EQ(error.operation, r.operation);
    if (*r.file) {
      EXPECT_EQ(error.description.find(r.file), std::string::npos)
          << "the file is named apart: " << error.description;
    }
    EXPECT_EQ(rt::NetErr(), r.netErr);
    const db::HyperLabel status = server->Status();
    EXPECT_EQ(status.NameSym().key(), r.kind);
    EXPECT_TRUE(status.Caption().starts_with(expanded(r.caption, error.fileName)))
        << status.Caption();
    EXPECT_EQ(status.Description(), status.Caption());
    const std::string& kept = server->Status().Caption();  // readable past the statement
    EXPECT_EQ(kept, status.Caption());
  }
}

TEST_F(LastError, ASuccessfulOpenClearsIt) {
  db::DbServer server((dir_ / "roll.dbf").string(), true, false, "NOSUCH");
  ASSERT_NE(server.LastError().genCode, 0);
  ASSERT_TRUE(server.Init((dir_ / "roll.dbf").string(), true, false));
  EXPECT_EQ(server.LastError().genCode, 0);
  EXPECT_TRUE(server.Status().empty());
}

}  // namespace
