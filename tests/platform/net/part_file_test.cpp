// The working file a killed download leaves goes with the next download of its target; one a
// live download (another process) writes stays, and so does every file the program did not
// make, whatever name it stands under.

#include "platform/net/part_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace net {
namespace {

namespace fs = std::filesystem;

// Another process that makes the working file of a download into `target`, writes to it and
// keeps at it until the test kills it or lets it go.
class Downloader {
 public:
  explicit Downloader(const fs::path& target)
      : child_([target](test::ChildProcess::Link& test) {
          auto made = PartFile::Create(target);
          if (!made.ok()) return 1;
          auto file = std::move(made).value();
          file->Write(std::string(100000, 'p').data(), 100000);
          test.send(file->Path().string());
          test.waitForEnd();
          return 0;
        }),
        part_(child_.readLine().value_or("")) {}
  const fs::path& part() const { return part_; }
  void kill() { child_.kill(); }

 private:
  test::ChildProcess child_;
  fs::path part_;
};

TEST(PartFile, AKilledDownloadsWorkingFileGoesWithTheNextOneALiveOneStays) {
  test::TempRoot local;
  const fs::path target = local.write(local.path() / "Middleton.zip", "earlier copy");
  Downloader killed(target);
  ASSERT_EQ(killed.part(), local.path() / "Middleton.zip.part");
  {
    // While it runs, its file is another download's: the next one works beside it.
    auto beside = PartFile::Create(target);
    ASSERT_TRUE(beside.ok());
    EXPECT_EQ(beside.value()->Path(), local.path() / "Middleton.zip.1.part");
    EXPECT_TRUE(fs::exists(killed.part()));
  }
  killed.kill();
  EXPECT_TRUE(fs::exists(killed.part()));  // the kill leaves it

  auto next = PartFile::Create(target);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.value()->Path(), local.path() / "Middleton.zip.part");  // made anew there
  EXPECT_EQ(fs::file_size(killed.part()), 0u);
  EXPECT_FALSE(fs::exists(local.path() / "Middleton.zip.1.part"));
  next.value()->Write("new", 3);
  ASSERT_TRUE(next.value()->Finish(true));
  EXPECT_EQ(test::readFile(target), "new");
  // The note is gone with the last working file.
  for (const auto& entry : fs::directory_iterator(local.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(!name.starts_with("Middleton.zip.") && name != ".part-files") << name;
  }
}

// The killed download's file gone and something else put under its name (the user's own
// file, a link to another file, a folder), or a download into another target: none of it is
// touched.
TEST(PartFile, NothingTheProgramDidNotMakeIsRemoved) {
  const std::pair<const char*, std::function<void(const fs::path& part, test::TempRoot&)>> cases[] =
      {{"the user's own file",
        [](const fs::path& part, test::TempRoot& local) { local.write(part, "the user's own"); }},
       {"a link",
        [](const fs::path& part, test::TempRoot& local) {
          fs::create_symlink(local.write(local.path() / "victim.txt", "the user's own"), part);
        }},
       {"a folder", [](const fs::path& part, test::TempRoot&) { fs::create_directory(part); }}};
  for (const auto& [name, replace] : cases) {
    SCOPED_TRACE(name);
    test::TempRoot local;
    const fs::path target = local.path() / "Middleton.zip";
    const fs::path other = local.path() / "Easton.zip";
    Downloader killed(target);
    Downloader otherKilled(other);
    killed.kill();
    otherKilled.kill();
    fs::remove(killed.part());
    replace(killed.part(), local);

    auto next = PartFile::Create(target);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next.value()->Path(), local.path() / "Middleton.zip.1.part");
    EXPECT_TRUE(fs::exists(fs::symlink_status(killed.part())));
    EXPECT_TRUE(fs::exists(otherKilled.part()));  // another target's: its own next download's
    if (fs::is_regular_file(fs::symlink_status(killed.part()))) {
      EXPECT_EQ(test::readFile(killed.part()), "the user's own");
    }
    if (fs::is_symlink(killed.part())) {
      EXPECT_EQ(test::readFile(local.path() / "victim.txt"), "the user's own");
    }
  }
}

// A file of another's under the note's name is neither read nor written: downloads go on as
// ever, and what a killed one leaves stays (unnoted).
TEST(PartFile, ANoteThatIsNotOursIsLeftAsItIs) {
  test::TempRoot local;
  const fs::path note = local.write(local.path() / ".part-files", "the user's own notes\n");
  const fs::path target = local.path() / "Middleton.zip";
  Downloader killed(target);
  killed.kill();
  auto next = PartFile::Create(target);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.value()->Path(), local.path() / "Middleton.zip.1.part");
  next.value()->Write("new", 3);
  ASSERT_TRUE(next.value()->Finish(true));
  EXPECT_EQ(test::readFile(target), "new");
  EXPECT_TRUE(fs::exists(killed.part()));
  EXPECT_EQ(test::readFile(note), "the user's own notes\n");
}

}  // namespace
}  // namespace net
