// A batch that the disk refuses stops the merge with a line naming the table, the reason in the
// clerk's words and what to do; the table keeps the rows it had, and the passes before it keep
// theirs.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/rt/paths.h"
#include "tests/merge/merge_rules.h"
#include "tests/platform/db/storage_faults.h"
#include "tests/support/temp_root.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// How the disk refuses the levies' table: with what, and whether every write after the first
// fails too (an undo that fails as well: a table made immutable, a drive gone bad).
struct DiskRefusal {
  const char* name;
  int error;
  bool onwards;
  const char* line;  // after "TAXES could not be written: "
};

void PrintTo(const DiskRefusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class ABatchTheDiskRefuses : public MergeRules,
                             public ::testing::WithParamInterface<DiskRefusal> {};

TEST_P(ABatchTheDiskRefuses, StopsTheMergeWithWhatToDo) {
  const DiskRefusal& refusal = GetParam();
  const std::vector<std::string> before = liveTable(kTaxes);
  {
    dbtest::FaultyStorage failing(dbtest::Call::Write, 1, "Taxes/Taxes.dbf", refusal.onwards,
                                  refusal.error);
    dbtest::UseStorage use(failing);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    EXPECT_GE(failing.failures(), 1);
  }
  EXPECT_EQ(view.Results(), kSaved +
                                "\r\n   PartNew Merged\r\n   Partial Merged"
                                "\r\n   Merge stopped: TAXES could not be written: " +
                                refusal.line);
  EXPECT_EQ(liveTable(kTaxes), before);
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ABatchTheDiskRefuses,
    ::testing::Values(
        DiskRefusal{"ATableMadeImmutable", EPERM, true,
                    "the system does not let the program write it (Operation not permitted); "
                    "make the data folder writable, then merge again"},
        DiskRefusal{"PastTheFileSizeLimit", EFBIG, true,
                    "a file reached the size this system allows (File too large); have the "
                    "file-size limit raised, then merge again"},
        DiskRefusal{"AReadOrWriteErrorOnce", EIO, false,
                    "the data folder's drive reports a read or write error (Input/output error); "
                    "check the drive, then merge again"},
        DiskRefusal{"AReadOrWriteErrorOnEveryWrite", EIO, true,
                    "the data folder's drive reports a read or write error (Input/output error); "
                    "check the drive, then merge again"}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal interrupts one storage call (EINTR): the call is made again and the merge goes on.
struct Interruption {
  const char* name;
  dbtest::Call call;
  const char* suffix;  // of the file the call is on
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
  *out << interruption.name;
}

class AnInterruptedCall : public MergeRules, public ::testing::WithParamInterface<Interruption> {};

TEST_P(AnInterruptedCall, IsMadeAgain) {
  const Interruption& interruption = GetParam();
  {
    dbtest::FaultyStorage interrupting(interruption.call, 1, interruption.suffix, false, EINTR);
    dbtest::UseStorage use(interrupting);
    EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
    EXPECT_EQ(interrupting.failures(), 1);
  }
  expectMergedTables();
  for (const fs::directory_entry& file : fs::directory_iterator(rt::hostPath(data)))
    EXPECT_FALSE(file.path().string().find(".jnl") != std::string::npos) << file.path();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AnInterruptedCall,
    ::testing::Values(Interruption{"ATableOpen", dbtest::Call::Open, "Taxes.dbf"},
                      Interruption{"AFileSync", dbtest::Call::Sync, ".dbf"},
                      Interruption{"AJournalSync", dbtest::Call::Sync, ".jnl"},
                      Interruption{"AFolderSync", dbtest::Call::SyncFolder, "Taxes"},
                      Interruption{"TheJournalsRename", dbtest::Call::Rename, ".jnl"},
                      Interruption{"TheRemovalOfANewJournal", dbtest::Call::Unlink, ".jnl.new"},
                      Interruption{"TheJournalsRemoval", dbtest::Call::Unlink, ".jnl"},
                      Interruption{"AWrite", dbtest::Call::Write, ".dbf"},
                      Interruption{"TheDataFoldersOpen", dbtest::Call::Open, "Taxes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A drive that fails the reads of the levies' index past its first page (EIO): its header reads,
// its first look-up at the table's open fails.
class UnreadableIndexPages : public db::Storage {
 public:
  ssize_t pread(int fd, void* data, size_t size, off_t offset) override {
    if (offset >= 1024 && dbtest::FaultyStorage::pathOf(fd).filename() == "Taxdtail.ntx") {
      errno = EIO;
      return -1;
    }
    return Storage::pread(fd, data, size, offset);
  }
};

TEST_F(MergeRules, AnIndexTheDriveCannotReadStopsTheMergeNamingItsTable) {
  const std::vector<std::string> before = liveTable(kTaxes);
  {
    UnreadableIndexPages failing;
    dbtest::UseStorage use(failing);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
  }
  EXPECT_TRUE(view.Results().ends_with(
      "\r\n   Merge stopped: the index Taxdtail.ntx of TAXES did not open: the data folder's "
      "drive reports a read or write error (Input/output error); check the drive, then merge "
      "again"))
      << view.Results();
  EXPECT_EQ(liveTable(kTaxes), before);
}

// The data folder's sync fails after the first batch's journal is removed: that batch is
// written, so the merge goes on and ends merged, no pass stopped.
TEST_F(MergeRules, AFailureAfterABatchsCommitDoesNotStopTheMerge) {
  dbtest::FaultyStorage failing(dbtest::Call::SyncFolder, 2);  // the journal's, the removal's
  {
    dbtest::UseStorage use(failing);
    EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  }
  EXPECT_EQ(failing.failures(), 1);
  EXPECT_EQ(view.Results().find("Merge stopped"), std::string::npos) << view.Results();
}

// The levies' journal cannot be removed (a folder made immutable once it stood): the batch is
// written, the merge goes on and ends merged with the rows of a clean merge. The next merge, the
// folder still refusing, stops at the table's open with what to do, naming no journal; once
// the folder is writable, the merge removes the journal and writes nothing twice.
TEST_F(MergeRules, AJournalTheFolderKeepsLeavesItsBatchWritten) {
  {
    dbtest::FaultyStorage failing(dbtest::Call::Unlink, 1, "Taxes.jnl", true, EPERM);
    dbtest::UseStorage use(failing);
    EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
    const auto taxes = std::find_if(written.begin(), written.end(),
                                    [](const merge::PassRows& p) { return p.pass == "Taxes"; });
    ASSERT_NE(taxes, written.end());
    EXPECT_EQ(taxes->appended, 2);
    EXPECT_TRUE(fs::exists(rt::hostPath(data + "Taxes.jnl")));
    view.Results(kSaved);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    EXPECT_EQ(view.Results(),
              kSaved +
                  "\r\n   Merge stopped: the live table TAXES did not open: the system does not "
                  "let the program write it (Operation not permitted); make the data folder "
                  "writable, then merge again");
  }
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  EXPECT_FALSE(fs::exists(rt::hostPath(data + "Taxes.jnl")));
  EXPECT_EQ(written[2].pass, "Taxes");
  EXPECT_EQ(written[2].appended, 0);
  expectMergedTables();
}

// A folder in the place of one of the levies' journals: the merge stops with a line saying what
// stands where and to remove it, whatever step meets it, and never moves it; once it is gone,
// the merge goes on.
struct InTheWay {
  const char* folder;
  const char* file;  // a damaged journal planted beside it, or nullptr
};

void PrintTo(const InTheWay& planted, std::ostream* out) {
  *out << planted.folder;
}

class AFolderInAJournalsPlace : public MergeRules,
                                public ::testing::WithParamInterface<InTheWay> {};

TEST_P(AFolderInAJournalsPlace, TheLineSaysToRemoveIt) {
  const InTheWay& planted = GetParam();
  const fs::path folder = rt::hostPath(data + planted.folder);
  fs::create_directory(folder);
  if (planted.file) root.write(rt::hostPath(data + planted.file), std::string(40, 'J'));
  for (int run = 1; run <= 2; ++run) {
    view.Results(kSaved);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    EXPECT_TRUE(view.Results().ends_with(std::string("; remove ") + planted.folder +
                                         " from the data folder, then merge again"))
        << view.Results();
    EXPECT_NE(view.Results().find("A folder stands in the place of a journal"), std::string::npos)
        << view.Results();
    EXPECT_TRUE(fs::is_directory(folder));  // never moved
  }
  fs::remove(folder);
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  EXPECT_FALSE(fs::exists(rt::hostPath(data + "Taxes.jnl.kept")));
}

INSTANTIATE_TEST_SUITE_P(Names, AFolderInAJournalsPlace,
                         ::testing::Values(InTheWay{"Taxes.jnl.new", nullptr},
                                           InTheWay{"Taxes.jnl.settled", "Taxes.jnl"},
                                           InTheWay{"Taxes.jnl", "Taxes.jnl.kept"},
                                           InTheWay{"Taxes.jnl.kept", "Taxes.jnl.settled"}),
                         [](const auto& info) {
                           std::string name = info.param.folder;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace test
