#include "platform/rt/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "platform/rt/error.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;

namespace {

// Changes the working folder for one test.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(Paths, MapsDrivesNetworkNamesAndHostPaths) {
  test::TempRoot root;
  const fs::path r = root.path();
  struct Case {
    const char* windows;
    fs::path host;
  } cases[] = {
      {"C:\\Taxes\\Dave.dbf", r / "drive_c/Taxes/Dave.dbf"},
      {"c:/taxes//Merge\\", r / "drive_c/taxes/Merge"},
      {"D:\\", r / "drive_d"},
      {"C:\\..\\..\\etc\\passwd", r / "drive_c/etc/passwd"},
      {"C:\\Taxes\\.\\Merge\\..\\Tmp", r / "drive_c/Taxes/Tmp"},
      {"\\\\server\\share\\dir\\a.zip", r / "unc/server/share/dir/a.zip"},
      {"\\\\server\\share\\..\\..\\x", r / "unc/server/share/x"},
      {"/srv/taxes/", "/srv/taxes"},
      {"\\srv\\taxes\\Dave.dbf", "/srv/taxes/Dave.dbf"},
      {"rel\\x.dbf", "rel/x.dbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(rt::mapPath(c.windows), c.host) << c.windows;

  root.setEnv("TAXSYNC_UNC", (r / "mounts").string());
  EXPECT_EQ(rt::mapPath("\\\\srv\\s\\f"), r / "mounts/srv/s/f");
}

TEST(Paths, UnmappableNamesRaise) {
  test::TempRoot root;
  EXPECT_THROW(rt::mapPath(std::string_view("C:\\a\0b", 6)), rt::RuntimeError);
  root.setEnv("TAXSYNC_ROOT", "");
  EXPECT_THROW(rt::mapPath("C:\\Taxes\\"), rt::RuntimeError);
  EXPECT_EQ(rt::mapPath("/srv/x"), "/srv/x");  // host paths need no root
}

TEST(Paths, FindsExistingNamesWithoutRegardToCase) {
  test::TempRoot root;
  fs::path c = root.drive('c');
  root.write(c / "TAXES/ARLMYR.DBF", "x");
  root.write(c / "TAXES/Merge/a.txt", "lower");
  root.write(c / "TAXES/Merge/A.TXT", "upper");
  struct Case {
    std::string windows;
    fs::path host;
  } cases[] = {
      {"C:\\taxes\\arlmyr.dbf", c / "TAXES/ARLMYR.DBF"},
      {"c:\\Taxes\\New.dbf", c / "TAXES/New.dbf"},                  // new file keeps its name
      {"C:\\taxes\\NewDir\\X.dbf", c / "TAXES/NewDir/X.dbf"},       // below a missing folder
      {"C:\\TAXES\\merge\\a.txt", c / "TAXES/Merge/a.txt"},         // exact name first
      {"C:\\TAXES\\merge\\a.TXT", c / "TAXES/Merge/A.TXT"},         // then name order
      {(c / "taxes/arlmyr.dbf").string(), c / "TAXES/ARLMYR.DBF"},  // host paths too
  };
  for (const Case& cs : cases) EXPECT_EQ(rt::hostPath(cs.windows), cs.host) << cs.windows;
}

TEST(Paths, WindowsNamesOfHostPaths) {
  test::TempRoot root;
  EXPECT_EQ(rt::windowsPath(root.drive('c') / "Taxes" / "Merge"), "C:\\Taxes\\Merge");
  EXPECT_EQ(rt::windowsPath(root.drive('e')), "E:\\");
  EXPECT_EQ(rt::windowsPath(root.path() / "unc" / "srv" / "share"), "\\\\srv\\share");
  EXPECT_EQ(rt::windowsPath("/usr/lib"), "\\usr\\lib");

  fs::create_directories(root.path() / "elsewhere/Taxes");  // a drive that is a link
  fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "drive_d");
  EXPECT_EQ(rt::windowsPath(root.path() / "elsewhere/Taxes"), "D:\\Taxes");
}

TEST(Paths, CurrentDriveAndFolderFollowTheWorkingFolder) {
  test::TempRoot root;
  fs::create_directories(root.drive('c') / "Taxes/Merge");
  {
    WorkingFolder cwd(root.drive('c') / "Taxes/Merge");
    EXPECT_EQ(rt::CurDrive(), "C");
    EXPECT_EQ(rt::CurDir(), "Taxes\\Merge");
    EXPECT_EQ(rt::mapPath("C:Tmp\\x.dbf"), root.drive('c') / "Taxes/Merge/Tmp/x.dbf");
    EXPECT_EQ(rt::mapPath("D:x.dbf"), root.drive('d') / "x.dbf");
  }
  {
    WorkingFolder cwd(root.drive('c'));
    EXPECT_EQ(rt::CurDrive(), "C");
    EXPECT_EQ(rt::CurDir(), "");
  }
  {
    WorkingFolder cwd(root.workDir());
    EXPECT_EQ(rt::CurDrive(), "");
    EXPECT_EQ(rt::hostPath("\\" + rt::CurDir()), fs::canonical(root.workDir()));
  }
}

TEST(Paths, ProgramWindowsAndTemporaryFolders) {
  test::TempRoot root;
  std::string work = rt::WorkDir();
  EXPECT_EQ(work.back(), '\\');
  EXPECT_EQ(rt::hostPath(work + "Tax.Ini"), fs::canonical(root.workDir()) / "Tax.Ini");
  EXPECT_EQ(rt::WindowsDir(), "C:\\Windows\\");
  EXPECT_EQ(rt::hostPath(rt::TempDir()), fs::canonical(root.tempDir()));

  root.setEnv("TAXSYNC_WINDIR", "D:\\Win");
  EXPECT_EQ(rt::WindowsDir(), "D:\\Win\\");
  root.setEnv("TAXSYNC_WORKDIR", std::nullopt);
  EXPECT_EQ(rt::hostPath(rt::WorkDir()), fs::canonical("/proc/self/exe").parent_path());
}

TEST(Paths, TemporaryFileNamesAreUniqueAndCreated) {
  test::TempRoot root;
  std::string folder = rt::TempDir();
  std::string first = rt::TempFileName(folder, "message");
  std::string second = rt::TempFileName(folder, "msg");
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    ASSERT_TRUE(name.starts_with(folder + "mes") || name.starts_with(folder + "msg")) << name;
    EXPECT_TRUE(std::regex_match(name.substr(folder.size() + 3), std::regex("[0-9A-F]{4}\\.TMP")));
    EXPECT_TRUE(fs::is_regular_file(rt::hostPath(name)));
    EXPECT_EQ(fs::file_size(rt::hostPath(name)), 0u);
  }
  EXPECT_THROW(rt::TempFileName("C:\\NoSuchFolder", "msg"), rt::RuntimeError);
}

}  // namespace
