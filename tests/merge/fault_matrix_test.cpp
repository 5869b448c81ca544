// Every storage call of one merge fails in turn, with each code the system refuses with: the
// merge ends "File Merged" with the clean merge's rows, or stops with a line that names the
// table and what to do for that code, names no journal, and counts the rows the disk holds;
// then, the fault gone, one merge gives the clean merge's rows. The same for the calls of the
// roll-back that the next open makes of a batch cut short. The calls come from the storage's
// own log of a clean run; calls alike (of one file, kind and step) are failed once.

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/write_path/storage.h"
#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"
#include "platform/rt/symbol.h"
#include "tests/merge/merge_rules.h"
#include "tests/platform/db/storage_faults.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using dbtest::Call;

const char* nameOf(Call call) {
  constexpr const char* kNames[] = {"open",     "read",   "write",  "sync",
                                    "truncate", "rename", "remove", "folder sync"};
  return kNames[static_cast<int>(call)];
}

// A call as the log keeps it: its kind, the file (inside the data folder), and its step:
// whether a journal stands then, and for a write whether it falls on a file's header.
struct CallOf {
  Call kind;
  std::string file;
  std::string step;
  auto operator<=>(const CallOf&) const = default;
};

std::string describe(const CallOf& call) {
  return std::string(nameOf(call.kind)) + " " + call.file + (call.step.empty() ? "" : " ") +
         call.step;
}

// Logs each call, or fails the first call like `target` with `error`; with `until`, logs only
// up to the removal of that journal and the folder sync after it.
class MatrixStorage : public db::Storage {
 public:
  explicit MatrixStorage(fs::path folder, std::string until = {})
      : folder_(std::move(folder)), until_(std::move(until)) {}
  MatrixStorage(fs::path folder, CallOf target, int error)
      : folder_(std::move(folder)), target_(std::move(target)), error_(error) {}
  const std::vector<CallOf>& log() const { return log_; }
  bool failed() const { return failed_; }  // the call was met and failed

  int open(const fs::path& path, int flags, mode_t mode) override {
    return hit(Call::Open, path) ? fault() : Storage::open(path, flags, mode);
  }
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    return hit(Call::Write, pathOf(fd), offset) ? fault() : Storage::pwrite(fd, data, size, offset);
  }
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    return hit(Call::Write, pathOf(fd), offset) ? fault()
                                                : Storage::pwritev(fd, pieces, count, offset);
  }
  int fdatasync(int fd) override {
    return hit(Call::Sync, pathOf(fd)) ? fault() : Storage::fdatasync(fd);
  }
  int ftruncate(int fd, off_t size) override {
    return hit(Call::Truncate, pathOf(fd)) ? fault() : Storage::ftruncate(fd, size);
  }
  int rename(const fs::path& from, const fs::path& to) override {
    return hit(Call::Rename, to) ? fault() : Storage::rename(from, to);
  }
  int unlink(const fs::path& path) override {
    const bool failing = hit(Call::Unlink, path);
    if (!until_.empty() && path.filename() == until_) removed_ = true;
    return failing ? fault() : Storage::unlink(path);
  }
  int syncFolder(const fs::path& folder) override {
    const bool failing = hit(Call::SyncFolder, folder);
    if (removed_) ended_ = true;
    return failing ? fault() : Storage::syncFolder(folder);
  }

 private:
  static fs::path pathOf(int fd) { return dbtest::FaultyStorage::pathOf(fd); }

  bool hit(Call kind, const fs::path& path, off_t offset = -1) {
    std::lock_guard<std::mutex> hold(mutex_);
    // A mapping's own open of the descriptor it maps: its number differs from run to run.
    const bool mapping = path.string().starts_with("/proc/self/fd/");
    CallOf call{kind, mapping ? "a mapping" : path.lexically_relative(folder_).string(),
                journalStands() ? "journaled" : ""};
    if (offset >= 0) call.step += offset < 32 ? " header" : "";
    if (!target_) {
      if (!ended_) log_.push_back(std::move(call));
      return false;
    }
    if (failed_ || call != *target_) return false;
    failed_ = true;
    return true;
  }
  bool journalStands() const {
    for (const fs::directory_entry& file : fs::directory_iterator(folder_))
      if (file.path().extension() == ".jnl") return true;
    return false;
  }
  int fault() const {
    errno = error_;
    return -1;
  }

  fs::path folder_;
  std::string until_;
  std::optional<CallOf> target_;
  int error_ = 0;
  bool failed_ = false;
  bool removed_ = false, ended_ = false;
  std::vector<CallOf> log_;
  std::mutex mutex_;  // the syncs of a step run at once
};

struct Code {
  int error;
  const char* toDo;  // what the stop line tells the clerk to do
};

constexpr Code kCodes[] = {
    {EIO, "check the drive, then merge again"},
    {EACCES, "make the data folder writable, then merge again"},
    {EPERM, "make the data folder writable, then merge again"},
    {ENOSPC, "free space on the data folder's drive, then merge again"},
    {EFBIG, "have the file-size limit raised, then merge again"},
    {EROFS, "make the data folder writable, then merge again"},
};

constexpr Exchange kTables[] = {kPartNew, kPartial, kTaxes, kExmpt, kArlmyr, kDave};

class FaultMatrix : public MergeRules {
 protected:
  fs::path folder() const { return rt::hostPath(data); }
  fs::path saved() const { return root.drive('c') / "Saved"; }

  // The data folder, the archive's tables in it, as it stands now, to be put back.
  void save() const {
    fs::remove_all(saved());
    fs::copy(folder(), saved(), fs::copy_options::recursive);
  }
  void putBack() const {
    fs::remove_all(folder());
    fs::copy(saved(), folder(), fs::copy_options::recursive);
  }

  std::vector<std::vector<std::string>> tables() const {
    std::vector<std::vector<std::string>> all;
    for (Exchange table : kTables) all.push_back(liveTable(table));
    return all;
  }

  // The merge, its results text reset.
  MergeOutcome mergeAgain() {
    view.Results(kSaved);
    return merge();
  }

  // The distinct calls of one merge from the saved folder; with `until`, those up to the
  // removal of that journal.
  std::set<CallOf> calls(const std::string& until = {}) {
    putBack();
    MatrixStorage logging(folder(), until);
    {
      dbtest::UseStorage use(logging);
      mergeAgain();
    }
    return {logging.log().begin(), logging.log().end()};
  }

  // What one merge from the saved folder gives: the tables, and the rows each pass wrote.
  struct Clean {
    std::vector<std::vector<std::string>> tables;
    std::vector<merge::PassRows> written;
  };
  Clean cleanMerge() {
    putBack();
    EXPECT_EQ(mergeAgain(), MergeOutcome::Merged) << view.Results();
    return {tables(), written};
  }

  // Fails each call with each code; returns how many cases ran.
  int run(const std::set<CallOf>& calls, const Clean& clean) {
    int cases = 0;
    for (const CallOf& call : calls) {
      for (const Code& code : kCodes) {
        SCOPED_TRACE(describe(call) + " failing with " + rt::systemErrorText(code.error));
        putBack();
        const std::vector<std::vector<std::string>> before = tables();  // opens roll back
        putBack();
        MatrixStorage failing(folder(), call, code.error);
        MergeOutcome outcome;
        {
          dbtest::UseStorage use(failing);
          outcome = mergeAgain();
        }
        ++cases;
        EXPECT_TRUE(failing.failed());
        if (outcome == MergeOutcome::Merged) {
          EXPECT_EQ(tables(), clean.tables);
          EXPECT_EQ(counts(written), counts(clean.written));
        } else {
          expectStopLine(code, before);
        }
        if (mergeAgain() != MergeOutcome::Merged) {
          ADD_FAILURE() << "the merge after the fault: " << view.Results();
          return cases;
        }
        EXPECT_EQ(tables(), clean.tables);
        for (const fs::directory_entry& file : fs::directory_iterator(folder()))
          EXPECT_FALSE(file.path().extension() == ".jnl" || file.path().extension() == ".new" ||
                       file.path().extension() == ".kept")
              << file.path();
        if (HasFailure()) return cases;
      }
    }
    return cases;
  }

  static std::vector<std::string> counts(const std::vector<merge::PassRows>& passes) {
    std::vector<std::string> all;
    for (const merge::PassRows& pass : passes)
      all.push_back(pass.pass + " " + std::to_string(pass.appended) + "+" +
                    std::to_string(pass.updated));
    return all;
  }

  // The last line names a table (or the archive, or the data folder) and what to do for the
  // code, no journal nor the write path's words; each pass's appended rows are those the disk
  // holds beyond what it held.
  void expectStopLine(const Code& code, const std::vector<std::vector<std::string>>& before) {
    const std::string results = view.Results();
    const std::string line = results.substr(results.rfind("\r\n") + 2);
    EXPECT_TRUE(line.starts_with("   Merge stopped: ")) << results;
    EXPECT_NE(line.find(code.toDo), std::string::npos) << line;
    bool named = line.find("the archive's ") != std::string::npos ||
                 line.find("the data folder C:") != std::string::npos;
    for (const tables::ExchangeTable& table : tables::ExchangeTables())
      named = named || line.find(std::string(tables::LiveName(table)) + " ") != std::string::npos;
    EXPECT_TRUE(named) << line;
    for (const char* word : {".jnl", "journal", "atch", "roll", "repaired", "back-up"})
      EXPECT_EQ(line.find(word), std::string::npos) << line;
    const std::vector<std::vector<std::string>> now = tables();
    for (const merge::PassRows& pass : written) {
      size_t t = 0;
      while (tables::PassLabel(tables::ExchangeTableOf(kTables[t])) != pass.pass) ++t;
      EXPECT_EQ(static_cast<int>(now[t].size() - before[t].size()), pass.appended) << pass.pass;
    }
  }
};

// The files a call falls on, grouped by the table they belong to (its table file, its indexes,
// its journals), the rest (the folder, a mapping, the archive's copies) last: every call in
// one group.
constexpr int kOtherFiles = std::size(kTables);

int groupOf(const CallOf& call) {
  const fs::path file(call.file);
  if (file.has_parent_path()) return kOtherFiles;
  const std::string name = file.string();
  const std::string stem = name.substr(0, name.find('.'));
  for (int t = 0; t < kOtherFiles; ++t) {
    const tables::TableSchema& table = MergeFixture::schema(kTables[t]);
    bool own = rt::iequals(stem, fs::path(table.fileName).stem().string());
    for (const tables::IndexDef& index : table.indexes) own = own || rt::iequals(name, index.file);
    if (own) return t;
  }
  return kOtherFiles;
}

std::string groupName(int group) {
  return group == kOtherFiles
             ? "OtherFiles"
             : std::string(tables::LiveName(tables::ExchangeTableOf(kTables[group])));
}

// One test per group of files, so that no one test runs the whole matrix.
class EachCallOfAMergeFailing : public FaultMatrix, public ::testing::WithParamInterface<int> {};

TEST_P(EachCallOfAMergeFailing, OnTheFilesOf) {
  save();
  const Clean clean = cleanMerge();
  const std::set<CallOf> all = calls();
  ASSERT_GT(all.size(), 30u);
  std::set<CallOf> group;
  for (const CallOf& call : all)
    if (groupOf(call) == GetParam()) group.insert(call);
  ASSERT_FALSE(group.empty());
  const int cases = run(group, clean);
  std::cout << "[ matrix ] " << groupName(GetParam()) << ": " << group.size() << " of "
            << all.size() << " calls, " << cases << " cases\n";
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, EachCallOfAMergeFailing, ::testing::Range(0, kOtherFiles + 1),
                         [](const auto& info) { return groupName(info.param); });

// The levies' first commit killed after it began to write the files: the next merge's open
// rolls it back. Each call of that roll-back (up to the journal's removal) fails in turn.
TEST_F(FaultMatrix, EachCallOfTheNextOpensRollBackFailing) {
  constexpr int kAfterTheFirstFileWrite = 7;  // the journal's four, its folder's, one file's
  ASSERT_EQ(mergeEndedAt("Taxes.jnl", kAfterTheFirstFileWrite, false), 0);
  ASSERT_TRUE(fs::exists(folder() / "Taxes.jnl"));
  save();
  const Clean clean = cleanMerge();
  std::set<CallOf> rollBack;
  for (const CallOf& call : calls("Taxes.jnl"))
    if (call.file.starts_with("Tax") || call.file == ".") rollBack.insert(call);
  ASSERT_GT(rollBack.size(), 5u);
  const int cases = run(rollBack, clean);
  std::cout << "[ matrix ] " << rollBack.size() << " calls, " << cases << " cases\n";
}

}  // namespace
}  // namespace test
