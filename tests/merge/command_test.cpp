#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "merge/folder_lock.h"
#include "platform/rt/dates.h"
#include "platform/rt/paths.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/build_tree.h"
#include "tests/support/peer_process.h"

namespace test {
namespace {

// The output of a command line and its wait status; with a file-size limit (RLIMIT_FSIZE) the
// command runs under it, its signal at the default: a process that does not ignore it ends.
std::pair<std::string, int> run(const std::string& command,
                                std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  int out[2];
  if (::pipe(out) != 0) return {"", -1};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::signal(SIGXFSZ, SIG_DFL);
    if (fileSizeLimit) {
      const rlimit limit{*fileSizeLimit, *fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  return {output, status};
}

std::string mergeCommand(const std::string& work, const std::string& data) {
  return test::builtFile("tools/merge/taxsync-merge").string() + " '" +
         rt::hostPath(work).string() + "' '" + rt::hostPath(data).string() + "'";
}

// The command stopped (exit status 1), its output holding `line`; the output.
std::string expectStopped(const std::pair<std::string, int>& ran, const std::string& line) {
  EXPECT_EQ(WEXITSTATUS(ran.second), 1) << ran.first;
  EXPECT_NE(ran.first.find(line), std::string::npos) << ran.first;
  return ran.first;
}

TEST_F(MergeFixture, TheCommandPrintsTheResultsAndTheRowsOfEachPass) {
  const int year = rt::Today().year();
  const std::string parcel = parcelKey(1);
  addCopy(kArlmyr, {{"FILEKEY", parcel}, {"TAXYR", std::to_string(year)}, {"DESCCODE", "01"}});
  for (double amount : {1.0, 2.0})
    addCopy(kTaxes, {{"FILEKEY", billKey(1, std::to_string(year))}, {"TAXAMT", amount}});
  const auto [output, status] = run(mergeCommand(work, data));
  EXPECT_EQ(status, 0) << output;
  EXPECT_TRUE(output.starts_with("Results :   File Merged\n\nRows written per pass:\n")) << output;
  for (const char* line : {"  PartNew         0 appended        0 updated\n",
                           "  Taxes           2 appended        0 updated\n",
                           "  DaveYr          1 appended        0 updated\n",
                           "  Dave            0 appended        0 updated\n"})
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
}

// Another program that has a live table open exclusive (a pack, a reindex) stops the merge
// before it writes anything; the line names the file as the clerk sees it.
TEST_F(MergeFixture, AnotherProgramsExclusiveOpenStopsTheMerge) {
  addCopy(kTaxes, {{"FILEKEY", billKey(1, std::to_string(rt::Today().year()))}, {"TAXAMT", 1.0}});
  std::vector<std::vector<std::string>> before;
  for (Exchange table : {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew})
    before.push_back(liveTable(table));
  Peer pack;
  ASSERT_EQ(pack.run("open " + rt::hostPath(liveFile(kTaxes)).string() + " exclusive"), "ok");
  const std::string output =
      expectStopped(run(mergeCommand(work, data)),
                    "Merge stopped: the live table TAXES did not open (File is open exclusively "
                    "elsewhere: C:\\Taxes\\");
  EXPECT_EQ(output.find(rt::hostPath(data).string()), std::string::npos) << output;
  EXPECT_EQ(output.find("File Merged"), std::string::npos) << output;
  std::vector<std::vector<std::string>> after;
  for (Exchange table : {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew})
    after.push_back(liveTable(table));
  EXPECT_EQ(after, before);
}

// One merge of a data folder at a time: a merge started while another runs (from the same work
// folder, whose tables the other holds, or from another) waits within the bound, or stops before
// it writes and says so; two started together write no row twice.
TEST_F(MergeFixture, OneMergeOfADataFolderAtATime) {
  const std::string year = std::to_string(rt::Today().year());
  std::vector<Row> payments, levies;
  for (int p = 0; p < 300; ++p) {
    payments.push_back({{"FILEKEY", billKey(p, year)}, {"CASHAMT", 1.0 + p}});
    levies.push_back({{"FILEKEY", billKey(p, year)}, {"TAXAMT", 2.0 + p}});
  }
  addCopy(kPartNew, payments);
  addCopy(kTaxes, levies);
  const std::filesystem::path folder = rt::hostPath(data);
  const std::string second = "C:\\Taxes\\Merge\\Tmp2\\";
  std::filesystem::copy(rt::hostPath(work), rt::hostPath(second));
  std::filesystem::copy(folder, root.drive('c') / "Fresh");
  {
    merge::FolderLock other(folder);
    ASSERT_TRUE(other.held());
    Peer archive;  // the other merge's opens of the archive's tables it reads, exclusive
    for (const tables::ExchangeTable& table : tables::ExchangeTables())
      ASSERT_EQ(archive.run("open " +
                            rt::hostPath(work + tables::ArchiveFileName(
                                                    table, tables::ArchiveFileUse::Merge))
                                .string() +
                            " exclusive"),
                "ok");
    const auto [output, status] = run(mergeCommand(work, data));
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("   Merge stopped: another merge of this data folder is running; merge "
                          "again when it has ended\n"),
              std::string::npos)
        << output;
    EXPECT_TRUE(liveRows(kPartNew, {"FILEKEY"}).empty());
  }
  for (int round = 0; round < 3; ++round) {
    for (const auto& file : std::filesystem::directory_iterator(root.drive('c') / "Fresh"))
      if (file.is_regular_file())
        std::filesystem::copy_file(file, folder / file.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    FILE* first = popen(mergeCommand(work, data).c_str(), "r");
    const auto [output, status] = run(mergeCommand(second, data));
    char buffer[4096];
    std::string firstOutput;
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, first)) > 0;)
      firstOutput.append(buffer, n);
    const int firstStatus = pclose(first);
    for (const auto& [text, code] : {std::pair{firstOutput, firstStatus}, {output, status}})
      EXPECT_TRUE(WEXITSTATUS(code) == 0 ||
                  text.find("another merge of this data folder is running") != std::string::npos)
          << text;
    EXPECT_EQ(liveRows(kPartNew, {"FILEKEY"}).size(), 300u);
    EXPECT_EQ(liveRows(kTaxes, {"FILEKEY"}).size(), 300u);
    expectIndexesCurrent(kPartNew);
  }
}

// The files of a folder and their bytes.
std::map<std::string, std::string> filesOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& file : std::filesystem::directory_iterator(folder))
    if (file.is_regular_file()) {
      std::ifstream in(file.path(), std::ios::binary);
      files[file.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
  return files;
}

// A merge started while another holds the data folder with its levies' batch journaled on the
// disk (held still there): the second stops saying so before it opens a live table, so the
// first's journal is neither rolled back nor set aside and no table changes.
TEST_F(MergeFixture, ASecondMergeOpensNoneOfTheFirstsTables) {
  std::vector<Row> levies;
  for (int p = 0; p < 20; ++p)
    levies.push_back({{"FILEKEY", billKey(p, "2015")}, {"TAXAMT", 1.0 + p}});
  addCopy(kTaxes, levies);
  constexpr int kAfterTheFirstFileWrite = 7;  // the journal's four, its folder's, one file's
  ASSERT_EQ(mergeEndedAt("Taxes.jnl", kAfterTheFirstFileWrite, false), 0);
  const std::filesystem::path folder = rt::hostPath(data);
  ASSERT_TRUE(std::filesystem::exists(folder / "Taxes.jnl"));
  const std::map<std::string, std::string> before = filesOf(folder);
  const merge::FolderLock first(folder);
  ASSERT_TRUE(first.held());
  expectStopped(run(mergeCommand(work, data)),
                "   Merge stopped: another merge of this data folder is running; merge again when "
                "it has ended\n");
  EXPECT_TRUE(filesOf(folder) == before);
}

// A data folder that does not open stops the merge naming it as the clerk sees it.
TEST_F(MergeFixture, ADataFolderThatDoesNotOpenIsNamed) {
  expectStopped(run(mergeCommand(work, "C:\\Gone\\")),
                "   Merge stopped: the data folder C:\\Gone did not open (No such file or "
                "directory)\n");
}

// A write past the file-size limit is refused: the merge stops with the line that says so (not
// a full drive: freeing space does not help) and writes nothing; it is not ended by the limit's
// signal.
TEST_F(MergeFixture, PastTheFileSizeLimitTheMergeStopsSayingSo) {
  const std::string year = std::to_string(rt::Today().year());
  std::vector<Row> payments;
  for (int p = 0; p < 50; ++p)
    payments.push_back({{"FILEKEY", billKey(p, year)}, {"CASHAMT", 1.0}});
  addCopy(kPartNew, payments);
  const std::vector<Exchange> tables = {kDave, kArlmyr, kExmpt, kTaxes, kPartial, kPartNew};
  std::vector<std::vector<std::string>> before;
  for (Exchange table : tables) before.push_back(liveTable(table));
  const auto limit =
      static_cast<rlim_t>(std::filesystem::file_size(rt::hostPath(liveFile(kPartNew))));
  const auto [output, status] = run("exec " + mergeCommand(work, data), limit);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("   Merge stopped: PARTNEW could not be written: a file reached the size "
                        "this system allows (File too large); have the file-size limit raised, "
                        "then merge again\n"),
            std::string::npos)
      << output;
  std::vector<std::vector<std::string>> after;
  for (Exchange table : tables) after.push_back(liveTable(table));
  EXPECT_EQ(after, before);
  const auto [again, merged] = run(mergeCommand(work, data));
  EXPECT_EQ(merged, 0) << again;
  EXPECT_EQ(liveRows(kPartNew, {"FILEKEY"}).size(), 50u);
}

TEST(MergeCommand, WithoutItsTwoFoldersItSaysHowToCallIt) {
  const auto [output, status] =
      run(test::builtFile("tools/merge/taxsync-merge").string() + " 2>&1");
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(output, "usage: taxsync-merge <work folder> <data folder>\n");
}

}  // namespace
}  // namespace test
