#include "platform/rt/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "platform/rt/code_page.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/strings.h"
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
  // Names the code page lacks read as "?" ("Привет.txt" as "??????.txt"): such a host name is
  // reached by its exact name only, never by that form. A real "?" in a name still matches.
  root.write(c / "Work/\u041f\u0440\u0438\u0432\u0435\u0442.txt", "privet");
  root.write(c / "Work/\u041c\u0438\u0440.TXT", "mir");
  root.write(c / "Work/\u0141\u00f3d\u017a", "lodz");
  root.write(c / "Work/what?.txt", "what");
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
      {"C:\\work\\??????.txt", c / "Work/??????.txt"},
      {"C:\\Work\\???.txt", c / "Work/???.txt"},
      {"C:\\Work\\?\xF3"
       "d?",
       c / "Work/?\u00f3d?"},
      {"C:\\Work\\WHAT?.TXT", c / "Work/what?.txt"},
  };
  for (const Case& cs : cases) EXPECT_EQ(rt::hostPath(cs.windows), cs.host) << cs.windows;
}

TEST(Paths, WindowsNamesOfHostPaths) {
  test::TempRoot root;
  EXPECT_EQ(rt::windowsPath(root.drive('c') / "Taxes" / "Merge"), "C:\\Taxes\\Merge");
  EXPECT_EQ(rt::windowsPath(root.drive('e')), "E:\\");
  EXPECT_EQ(rt::windowsPath(root.path() / "unc" / "srv" / "share"), "\\\\srv\\share");
  EXPECT_EQ(rt::windowsPath("/usr/lib"), "Z:\\usr\\lib");
  EXPECT_EQ(rt::windowsPath("/"), "Z:\\");

  fs::create_directories(root.path() / "elsewhere/Taxes");  // a drive that is a link
  fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "drive_d");
  EXPECT_EQ(rt::windowsPath(root.path() / "elsewhere/Taxes"), "D:\\Taxes");
}

// A file outside the drives is named under the host root's letter, Z:, and that name opens
// it again; a file reached through a link inside a drive keeps the drive's name.
TEST(Paths, HostFilesOutsideTheDrivesAreNamedOnTheHostRootDrive) {
  test::TempRoot root;
  const fs::path outside = root.write(root.path() / "elsewhere" / "ZQFTP.INI", "[FTP]");
  const std::string name = rt::windowsPath(outside);
  EXPECT_EQ(name, "Z:" + rt::StrTran(outside.string(), "/", "\\"));
  EXPECT_EQ(rt::hostPath(name), outside);
  EXPECT_EQ(rt::hostPath(rt::Lower(name)), outside);  // without regard to case, as any drive
  EXPECT_EQ(rt::mapPath("z:\\..\\etc\\passwd"), "/etc/passwd");
  EXPECT_EQ(rt::driveRoot('z'), "/");
  EXPECT_TRUE(rt::File(name));

  fs::create_directories(root.drive('z'));  // no folder stands for Z:
  EXPECT_EQ(rt::windowsPath(root.drive('z') / "x"),
            "Z:" + rt::StrTran((root.drive('z') / "x").string(), "/", "\\"));
  fs::create_symlink(outside, root.drive('c') / "Setup.ini");
  EXPECT_EQ(rt::windowsPath(root.drive('c') / "Setup.ini"), "C:\\Setup.ini");
}

// The one name every window shows: host paths and verbatim names the program's way, the
// program's own names as they stand.
TEST(Paths, ShownNames) {
  test::TempRoot root;
  const std::string c = root.drive('c').string();
  const struct {
    std::string name, shown;
  } cases[] = {
      {c + "/Taxes/Bad18.dbf", "C:\\Taxes\\Bad18.dbf"},
      {"/srv/taxes/Dave.dbf", "Z:\\srv\\taxes\\Dave.dbf"},
      {"\\srv\\taxes\\Dave.dbf", "Z:\\srv\\taxes\\Dave.dbf"},
      {rt::verbatimPath(c + "/\u041f\u0440\u0438.dbf"), "C:\\???.dbf"},
      {"C:\\Taxes\\Dave.DBF", "C:\\Taxes\\Dave.DBF"},
      {"\\\\server\\share\\a.zip", "\\\\server\\share\\a.zip"},
      {"towns.db", "towns.db"},
      {"", ""},
      // The file layers' host names are UTF-8; shown in the code page, "?" where it lacks one.
      {c + "/Taxes/bad \u00e9.dbf", "C:\\Taxes\\bad \xE9.dbf"},
      {c + "/Taxes/\u041f\u0440\u0438\u0432\u0435\u0442 bad.dbf", "C:\\Taxes\\?????? bad.dbf"},
      {"/srv/taxes/caf\xE9.dbf", "Z:\\srv\\taxes\\caf\xE9.dbf"},  // no UTF-8: the page's bytes
      {"\\srv\\caf\xE9.dbf", "Z:\\srv\\caf\xE9.dbf"},
      {"C:\\\\ZQFTP.INI", "C:\\ZQFTP.INI"},  // repeated separators as one
  };
  for (const auto& cs : cases) EXPECT_EQ(rt::shownPath(cs.name), cs.shown) << cs.name;
  root.setEnv("TAXSYNC_ROOT", "");  // no drives: still a name, never an error
  EXPECT_EQ(rt::shownPath("/srv/x"), "Z:\\srv\\x");
}

// One rule for a drive: a letter before the colon; and the roots ".." does not climb above.
TEST(Paths, DrivesAndRootFolders) {
  test::TempRoot root;
  for (const char* name : {"C:\\Taxes", "c:x.dbf", "Z:", "z:\\"})
    EXPECT_TRUE(rt::hasDrive(name)) << name;
  for (const char* name : {"1:x.dbf", ":x", "C", "", "\xC9:x", "\\\\srv\\s", "/c:/x"})
    EXPECT_FALSE(rt::hasDrive(name)) << name;
  // A name without a drive is a host path: "1:x.dbf" one in the working folder.
  EXPECT_EQ(rt::mapPath("1:x.dbf"), "1:x.dbf");

  for (const char* folder :
       {"C:\\", "c:/", "Z:\\", "C:", "\\\\server\\share", "\\\\server\\share\\"})
    EXPECT_TRUE(rt::isRootFolder(folder)) << folder;
  for (const char* folder :
       {"C:\\Taxes", "1:\\", "\\\\server\\share\\dir", "\\srv", "/", "Taxes", ""})
    EXPECT_FALSE(rt::isRootFolder(folder)) << folder;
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
  // Where no file can be made the name comes back without an error, and no file stands.
  std::string none = rt::TempFileName("C:\\NoSuchFolder", "msg");
  EXPECT_TRUE(none.starts_with("C:\\NoSuchFolder\\msg")) << none;
  EXPECT_FALSE(rt::File(none));
}

// Names are code page 1252 inside and UTF-8 on the host, both ways.
TEST(Paths, NamesCrossTheHostBoundaryAsUtf8) {
  test::TempRoot root;
  const std::string zurich = "Z\xFCrich";  // "Zürich" in code page 1252
  const fs::path host = root.drive('c') / "Taxes" / "Z\u00FCrich.dbf";
  root.write(host, "x");
  EXPECT_EQ(rt::hostPath("C:\\Taxes\\" + zurich + ".dbf"), host);
  EXPECT_EQ(rt::hostPath("c:\\taxes\\z\xFCRICH.DBF"), host);  // found without regard to case
  EXPECT_EQ(rt::windowsPath(host), "C:\\Taxes\\" + zurich + ".dbf");
  EXPECT_EQ(rt::windowsPath(root.path() / "unc/s/\u00C6ble"),
            "\\\\s\\\xC6"
            "ble");
  ASSERT_EQ(rt::Directory("C:\\Taxes\\*.dbf").size(), 1u);
  EXPECT_EQ(rt::Directory("C:\\Taxes\\*.dbf")[0].name, zurich + ".dbf");
  EXPECT_TRUE(rt::File("C:\\Taxes\\" + zurich + ".dbf"));

  // A host path outside the drives, and the euro sign from the page's upper half.
  const fs::path euro = root.path() / "\u20AC rates" / "r\u00E9sum\u00E9.txt";
  root.write(euro, "x");
  const std::string inside = rt::windowsPath(euro);
  EXPECT_NE(inside.find("\x80 rates\\r\xE9sum\xE9.txt"), std::string::npos) << inside;
  EXPECT_EQ(rt::hostPath(inside), euro);
}

TEST(CodePage, ConvertsBothWaysAndKeepsEveryByte) {
  EXPECT_EQ(rt::ansiToUtf8("Z\xFCrich \x80 \x9F"), "Z\u00FCrich \u20AC \u0178");
  EXPECT_EQ(rt::utf8ToAnsi("Z\u00FCrich \u20AC \u0178"), "Z\xFCrich \x80 \x9F");
  EXPECT_EQ(rt::utf8ToAnsi("\u0141\u00F3d\u017A"),
            "?\xF3"
            "d?");                                      // not in the page
  EXPECT_EQ(rt::utf8ToAnsi("Z\xFCrich"), "Z\xFCrich");  // not UTF-8: taken as bytes
  for (int byte = 1; byte < 256; ++byte) {
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(rt::utf8ToAnsi(rt::ansiToUtf8(one)), one) << byte;
  }
}

}  // namespace
