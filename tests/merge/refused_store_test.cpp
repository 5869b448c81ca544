// A data folder the system will not let the program write (read-only, or refused), and one on
// a full drive, as a storage that answers as such a file system does: the stop line names the
// table, says why in the clerk's words and what to do; once mended, the merge completes.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/rt/paths.h"
#include "tests/merge/merge_rules.h"
#include "tests/platform/db/storage_faults.h"

namespace test {
namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& file, const fs::path& folder) {
  const std::string name = file.lexically_normal().string();
  return name.starts_with(folder.lexically_normal().string()) &&
         name.find("/Merge/") == std::string::npos;  // the archive's copies are read only
}

// Refuses with `error` every open for writing of the files named `suffix` in the data folder
// (all of them where the suffix is empty): a read-only file system (EROFS), a table the
// system does not let the program write (EACCES).
class RefusedWrites : public db::Storage {
 public:
  RefusedWrites(fs::path folder, int error, std::string suffix = {})
      : folder_(std::move(folder)), error_(error), suffix_(std::move(suffix)) {}
  int open(const fs::path& path, int flags, mode_t mode) override {
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) && inside(path, folder_) &&
        path.string().ends_with(suffix_)) {
      errno = error_;
      return -1;
    }
    return Storage::open(path, flags, mode);
  }

 private:
  fs::path folder_;
  int error_;
  std::string suffix_;
};

// A full drive: a write past a file's end in the data folder fails with ENOSPC (a journal
// is new, so its first write fails); writes within a file's bytes still go.
class FullDrive : public db::Storage {
 public:
  explicit FullDrive(fs::path folder) : folder_(std::move(folder)) {}
  ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) override {
    if (grows(fd, offset + static_cast<off_t>(size))) return full();
    return Storage::pwrite(fd, data, size, offset);
  }
  ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) override {
    off_t end = offset;
    for (int i = 0; i < count; ++i) end += static_cast<off_t>(pieces[i].iov_len);
    if (grows(fd, end)) return full();
    return Storage::pwritev(fd, pieces, count, offset);
  }
  int ftruncate(int fd, off_t size) override {
    if (grows(fd, size)) return full();
    return Storage::ftruncate(fd, size);
  }

 private:
  bool grows(int fd, off_t end) const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && end > st.st_size &&
           inside(dbtest::FaultyStorage::pathOf(fd), folder_);
  }
  static int full() {
    errno = ENOSPC;
    return -1;
  }
  fs::path folder_;
};

// A folder made append-only: files are created and written, none renamed or removed (EPERM).
class AppendOnlyFolder : public db::Storage {
 public:
  explicit AppendOnlyFolder(fs::path folder) : folder_(std::move(folder)) {}
  int rename(const fs::path& from, const fs::path& to) override {
    return inside(to, folder_) ? refused() : Storage::rename(from, to);
  }
  int unlink(const fs::path& path) override {
    return inside(path, folder_) ? refused() : Storage::unlink(path);
  }

 private:
  static int refused() {
    errno = EPERM;
    return -1;
  }
  fs::path folder_;
};

// Each run stops at the first batch with what to do, naming no journal; once the folder is
// writable again, the merge goes through and leaves no journal's file behind.
TEST_F(MergeRules, AnAppendOnlyFolderStopsTheMergeWithWhatToDo) {
  const fs::path folder = rt::hostPath(data);
  const std::vector<std::string> before = liveTable(kPartNew);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    AppendOnlyFolder appendOnly(folder);
    dbtest::UseStorage use(appendOnly);
    view.Results(kSaved);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    EXPECT_EQ(view.Results(), kSaved +
                                  "\r\n   Merge stopped: PARTNEW could not be written: the system "
                                  "does not let the program write it (Operation not permitted); "
                                  "make the data folder writable, then merge again");
    EXPECT_EQ(liveTable(kPartNew), before);
  }
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
  expectMergedTables();
  for (const fs::directory_entry& file : fs::directory_iterator(folder))
    EXPECT_EQ(file.path().string().find(".jnl"), std::string::npos) << file.path();
}

struct Refused {
  const char* name;
  int error;
  const char* suffix;  // the files refused; "" every file
  const char* line;    // the stop line
};

void PrintTo(const Refused& refused, std::ostream* out) {
  *out << refused.name;
}

class ARefusedStore : public MergeRules, public ::testing::WithParamInterface<Refused> {};

// Each run on the refusing folder stops the same way, naming no journal; mended, the merge
// goes through whole.
TEST_P(ARefusedStore, StopsWithWhatToDo) {
  const Refused& refused = GetParam();
  const fs::path folder = rt::hostPath(data);
  const std::vector<std::string> before = liveTable(kPartNew);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    FullDrive full(folder);
    RefusedWrites refusing(folder, refused.error, refused.suffix);
    dbtest::UseStorage use(refused.error == ENOSPC ? static_cast<db::Storage&>(full)
                                                   : static_cast<db::Storage&>(refusing));
    view.Results(kSaved);
    EXPECT_EQ(merge(), MergeOutcome::Stopped);
    EXPECT_EQ(view.Results(), kSaved + "\r\n" + refused.line) << view.Results();
    EXPECT_EQ(view.Results().find(".jnl"), std::string::npos);
    EXPECT_EQ(liveTable(kPartNew), before);
  }
  view.Results(kSaved);
  EXPECT_EQ(merge(), MergeOutcome::Merged) << view.Results();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ARefusedStore,
    ::testing::Values(
        Refused{"ReadOnlyFileSystem", EROFS, "",
                "   Merge stopped: the live table DAVE did not open: the system does not let the "
                "program write it (Read-only file system); make the data folder writable, then "
                "merge again"},
        Refused{"ATableRefused", EACCES, "Taxes.dbf",
                "   Merge stopped: the live table TAXES did not open: the system does not let the "
                "program write it (Permission denied); make the data folder writable, then "
                "merge again"},
        Refused{"NoNewFileInTheFolder", EACCES, ".jnl.new",
                "   Merge stopped: PARTNEW could not be written: the system "
                "does not let the program write it (Permission denied); make the data folder "
                "writable, then merge again"},
        Refused{"AFullDrive", ENOSPC, "",
                "   Merge stopped: PARTNEW could not be written: the data folder's drive is full "
                "(No space left on device); free space on the data folder's drive, then merge "
                "again"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
