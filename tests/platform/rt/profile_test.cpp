/*
 * Tests the settings-file calls (GetPrivateProfileString, WritePrivateProfileString, readIniText,
 * profileHasSection) against files made under a temporary root. The Profile fixture writes kIni as
 * Tax.Ini in the work folder before each test. Tests name it by the Windows-style name built from
 * WorkDir(), so every call also passes through path mapping. Reads are checked value by value, and
 * writes by comparing the whole file's bytes with an expected text made by editing kIni. Cases
 * that could block, or that need another user, run in a child process with a time bound on each
 * answer.
 */
#include "platform/rt/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "platform/rt/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;

namespace {

// kIni packs in what the reader must cope with: a comment, blanks around key and value, an empty
// value, double and single quotes, an unmatched quote, a line without "=", a 150-byte value, a
// byte above 127, a blank line and a repeated [Directories] section. Every line ends in CR LF, so
// tests can build expected text with find, replace and insert.
const std::string kIni =
    "; settings of the tax installation\r\n"
    "[Directories]\r\n"
    "  TaxData =  D:\\TaxData\\  \r\n"
    "Empty=\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Odd=\"unmatched'\r\n"
    "this line is malformed\r\n"
    "Long=" +
    std::string(150, 'v') +
    "\r\n"
    "Bytes=caf\xe9\r\n"
    "\r\n"
    "[DataDrivers]\r\n"
    "TaxData=AXDBFNTX\r\n"
    "[Directories]\r\n"
    "Later=ignored\r\n";

class Profile : public ::testing::Test {
 protected:
  // Runs before each test, so each test starts from kIni's exact bytes; file_ keeps the host path
  // for reading them back.
  void SetUp() override { file_ = root_.write(root_.workDir() / "Tax.Ini", kIni); }
  // Reads Tax.Ini by its Windows name with "DEF" as the default, so a missing key ("DEF") can be
  // told from an empty one ("").
  std::string get(const char* section, const char* key, const char* def = "DEF") {
    return rt::GetPrivateProfileString(section, key, def, rt::WorkDir() + "Tax.Ini");
  }
  std::string text() const { return test::readFile(file_); }

  // The temporary root holds the drives, work folder and environment the path calls read, and
  // SetUp writes through it.
  test::TempRoot root_;
  fs::path file_;
};

TEST_F(Profile, ReadsAsTheWindowsProfileFunctions) {
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"Directories", "TaxData", "D:\\TaxData\\"},
      {"DIRECTORIES", "taxdata", "D:\\TaxData\\"},
      {"Directories", "Empty", ""},
      {"Directories", "Quoted", "  spaced  "},
      {"Directories", "Single", "x"},
      {"Directories", "Odd", "\"unmatched'"},
      {"Directories", "Long", std::string(99, 'v')},
      {"Directories", "Bytes", "caf\xe9"},
      {"Directories", "this line is malformed", "DEF"},
      {"Directories", "Later", "DEF"},  // only the first section of a name counts
      {"DataDrivers", "TaxData", "AXDBFNTX"},
      {"Missing", "TaxData", "DEF"},
      {"Directories", "Missing", "DEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.section, c.key), c.expected) << c.key;

  // A size of 11 gives 10 bytes, and the file is found as "tax.ini" without regard to case.
  // Without a size, values and defaults alike come back cut to 99 bytes, as the 150 'v' and the
  // 120 'd' cases show.
  EXPECT_EQ(rt::GetPrivateProfileString("Directories", "Long", "", rt::WorkDir() + "tax.ini", 11),
            std::string(10, 'v'));
  // With no file the default is returned, its trailing blanks dropped.
  EXPECT_EQ(rt::GetPrivateProfileString("Owner", "TownName", "Zab CO., INC.  ", "C:\\No.ini"),
            "Zab CO., INC.");
  EXPECT_EQ(rt::GetPrivateProfileString("x", "y", std::string(120, 'd'), "C:\\No.ini"),
            std::string(99, 'd'));
}

TEST_F(Profile, BareNamesLiveInTheWindowsFolder) {
  // A bare name is looked for in C:\WINDOWS; before the file exists the default comes back, and
  // after it is written DULEX.INI is found by "Dulex.Ini".
  EXPECT_EQ(rt::GetPrivateProfileString("Directories", "TaxData", "C:\\Taxes\\", "Dulex.ini"),
            "C:\\Taxes\\");
  root_.write(root_.drive('c') / "WINDOWS/DULEX.INI", "[Directories]\nTaxData=E:\\T\\\n");
  EXPECT_EQ(rt::GetPrivateProfileString("Directories", "TaxData", "C:\\Taxes\\", "Dulex.Ini"),
            "E:\\T\\");
}

TEST_F(Profile, WritingReplacesTheKeyLineAndKeepsEveryOtherByte) {
  ASSERT_TRUE(
      rt::WritePrivateProfileString("directories", "EMPTY", "filled", rt::WorkDir() + "Tax.Ini"));
  std::string expected = kIni;
  // The 8 bytes are "Empty=\r\n"; the rewritten line takes the key as the caller spelled it,
  // "EMPTY".
  expected.replace(expected.find("Empty=\r\n"), 8, "EMPTY=filled\r\n");
  EXPECT_EQ(text(), expected);

  ASSERT_TRUE(rt::WritePrivateProfileString("Directories", "New", "1", rt::WorkDir() + "Tax.Ini"));
  // find lands on the CR LF of the blank line before [DataDrivers], so the new key goes after
  // Bytes, the first section's last line, and not into the later [Directories].
  expected.insert(expected.find("\r\n[DataDrivers]"), "New=1\r\n");
  EXPECT_EQ(text(), expected);
  EXPECT_EQ(get("Directories", "New"), "1");

  ASSERT_TRUE(
      rt::WritePrivateProfileString("Owner", "TownName", "Vorna", rt::WorkDir() + "Tax.Ini"));
  // A section not in the file is appended at its end.
  expected += "[Owner]\r\nTownName=Vorna\r\n";
  EXPECT_EQ(text(), expected);
}

TEST_F(Profile, WritingCreatesFilesAndSections) {
  std::string name = rt::WorkDir() + "New.Ini";
  ASSERT_TRUE(rt::WritePrivateProfileString("Owner", "TownName", "Vorna", name));
  ASSERT_TRUE(rt::WritePrivateProfileString("Defaults", "IP", " 10.0.0.1 ", name));
  ASSERT_TRUE(rt::WritePrivateProfileString("Owner", "UserName", "ann", name));
  // Sections keep the order of their first write, a value's blanks are kept, and UserName joins
  // [Owner] ahead of [Defaults].
  EXPECT_EQ(test::readFile(root_.workDir() / "New.Ini"),
            "[Owner]\r\nTownName=Vorna\r\nUserName=ann\r\n[Defaults]\r\nIP= 10.0.0.1 \r\n");
  // The missing folder is not made, and the call reports failure.
  EXPECT_FALSE(rt::WritePrivateProfileString("Owner", "x", "y", "C:\\NoSuchFolder\\x.ini"));
}

// A file with LF, lone CR or mixed ends is written back with CR LF throughout, so a reader
// that knows only CR LF reads it; a last line without its end gets one only when a line
// follows it.
TEST_F(Profile, WritingEndsEveryLineInCrLf) {
  // The first case's unended "k=v" gets CR LF because n=w follows it. The third case replaces
  // n=old but leaves "m=1" unended, since nothing follows it.
  const std::pair<std::string, std::string> cases[] = {
      {"[A]\nk=v", "[A]\r\nk=v\r\nn=w\r\n"},
      {"; note\n[A]\r\nk=v\rx=1\n", "; note\r\n[A]\r\nk=v\r\nx=1\r\nn=w\r\n"},
      {"[A]\nn=old\n[B]\nm=1", "[A]\r\nn=w\r\n[B]\r\nm=1"},
  };
  const fs::path file = root_.workDir() / "ends.ini";
  for (const auto& [before, after] : cases) {
    root_.write(file, before);
    ASSERT_TRUE(rt::WritePrivateProfileString("A", "n", "w", rt::WorkDir() + "ends.ini"));
    EXPECT_EQ(test::readFile(file), after) << ::testing::PrintToString(before);
  }
  ASSERT_TRUE(rt::WritePrivateProfileString("C", "k", "v", rt::WorkDir() + "ends.ini"));
  // Appending [C] puts a line after "m=1", so only now does it get its CR LF.
  EXPECT_EQ(test::readFile(file), "[A]\r\nn=w\r\n[B]\r\nm=1\r\n[C]\r\nk=v\r\n");
}

// Every key survives a write whatever the lines end in, the last line included.
TEST_F(Profile, WritingKeepsEveryKeyWhateverTheLineEnds) {
  // Each row gives the endings after the section headers, after k=1 and after m=2; "" leaves the
  // file's last line unended.
  const std::string endings[][3] = {
      {"\r\n", "\r\n", "\r\n"}, {"\n", "\n", "\n"}, {"\r", "\r", "\r"},
      {"\r\n", "\n", "\r"},     {"\n", "\r", ""},   {"\r", "\r\n", ""},
  };
  for (const auto& end : endings) {
    const std::string original = "[A]" + end[0] + "k=1" + end[1] + "[B]" + end[0] + "m=2" + end[2];
    SCOPED_TRACE(::testing::PrintToString(original));
    const std::string name = rt::WorkDir() + "ends.ini";
    root_.write(root_.workDir() / "ends.ini", original);
    // Four writes: a new key in the last section, a new key in the first, a replacement, and a new
    // section.
    ASSERT_TRUE(rt::WritePrivateProfileString("B", "n", "3", name));
    ASSERT_TRUE(rt::WritePrivateProfileString("A", "j", "4", name));
    ASSERT_TRUE(rt::WritePrivateProfileString("B", "m", "5", name));
    ASSERT_TRUE(rt::WritePrivateProfileString("C", "o", "6", name));
    const std::pair<const char*, const char*> keys[] = {
        {"A", "k"}, {"A", "j"}, {"B", "m"}, {"B", "n"}, {"C", "o"}};
    const char* expected[] = {"1", "4", "5", "3", "6"};
    for (std::size_t i = 0; i < std::size(keys); ++i)
      EXPECT_EQ(rt::GetPrivateProfileString(keys[i].first, keys[i].second, "DEF", name),
                expected[i])
          << keys[i].first << "." << keys[i].second << " in "
          << ::testing::PrintToString(test::readFile(root_.workDir() / "ends.ini"));
  }
  // Blanks around a section or key name match as they read.
  const std::string name = rt::WorkDir() + "ends.ini";
  // The blanks around " B " and " m " do not count, and names match without regard to case, so
  // both reads find 7.
  ASSERT_TRUE(rt::WritePrivateProfileString(" B ", " m ", "7", name));
  EXPECT_EQ(rt::GetPrivateProfileString("B", "m", "DEF", name), "7");
  EXPECT_EQ(rt::GetPrivateProfileString(" b", "M ", "DEF", name), "7");
}

TEST_F(Profile, WritingRefusesTextThatWouldChangeOtherEntries) {
  std::string name = rt::WorkDir() + "Tax.Ini";
  // Each write is refused: CR LF would start an [Evil] section, "=" would split the key, "]" would
  // end the header early, a key of blanks is empty, and a NUL would cut the value.
  EXPECT_FALSE(rt::WritePrivateProfileString("Owner", "PassWord", "x\r\n[Evil]", name));
  EXPECT_FALSE(rt::WritePrivateProfileString("Owner", "a=b", "x", name));
  EXPECT_FALSE(rt::WritePrivateProfileString("Own]er", "a", "x", name));
  EXPECT_FALSE(rt::WritePrivateProfileString("Owner", " ", "x", name));
  EXPECT_FALSE(rt::WritePrivateProfileString("Owner", "a", std::string("x\0y", 3), name));
  // A refused write leaves the file as it was, byte for byte.
  EXPECT_EQ(text(), kIni);
}

// A folder standing at the file's name reads as an absent file and takes no write.
TEST_F(Profile, AFolderAtTheNameReadsAsNoFile) {
  fs::create_directories(root_.workDir() / "Folder.Ini");
  const std::string name = rt::WorkDir() + "Folder.Ini";
  // Read with an explicit size of 100; the folder yields the default.
  EXPECT_EQ(rt::GetPrivateProfileString("Owner", "TownName", "none", name, 100), "none");
  EXPECT_FALSE(rt::WritePrivateProfileString("Owner", "TownName", "Easton", name));
  EXPECT_TRUE(fs::is_directory(root_.workDir() / "Folder.Ini"));
}

// A pipe at the name (or a device) reads as no file and takes no write, without waiting for a
// writer: run in another process, so that a read that waits cannot hang the suite.
TEST_F(Profile, APipeAtTheNameReadsAsNoFileAtOnce) {
  const fs::path pipe = root_.workDir() / "Pipe.Ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string name = rt::WorkDir() + "Pipe.Ini";
  // Opening a FIFO for reading can wait for a writer, so the calls run in a child; each answer is
  // bounded to 5 seconds by readLine.
  test::ChildProcess reader([&](test::ChildProcess::Link& link) {
    link.send(rt::GetPrivateProfileString("Owner", "TownName", "none", name, 100));
    link.send(rt::WritePrivateProfileString("Owner", "TownName", "Easton", name) ? "written"
                                                                                 : "refused");
    return 0;
  });
  EXPECT_EQ(reader.readLine(std::chrono::seconds(5)), "none");
  EXPECT_EQ(reader.readLine(std::chrono::seconds(5)), "refused");
  reader.kill();
  // The refused write left the FIFO standing, not replaced by a file.
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
}

// What stands under a settings file's name, as the one reader tells it: only a plain file of
// at most the bound is read, and nothing else is read, waited on or written over. Each case
// runs in another process, bounded; the mode-000 file as a user whom its mode keeps out.
TEST_F(Profile, OnlyAPlainFileWithinTheBoundIsReadAndNothingIsWaitedOn) {
  const fs::path at = root_.workDir() / "Other.Ini";
  // Lets the unprivileged user of the mode-000 case pass through the root to the work folder.
  fs::permissions(root_.path(), fs::perms::others_exec, fs::perm_options::add);
  // The expected report for the mode-000 case, with the errno EACCES as its number.
  const std::string denied = "unreadable " + std::to_string(EACCES);
  const struct {
    const char* kind;
    std::function<void()> make;
    std::string told;
    // told is the child's first line; asAnotherUser makes the child drop privileges first.
    bool asAnotherUser = false;
  } cases[] = {
      {"plain file", [&] { root_.write(at, "[A]\r\nB=1\r\n"); }, "read 10"},
      {"no file", [] {}, "missing"},
      {"dangling link", [&] { fs::create_symlink(root_.path() / "gone", at); },
       "no target by a link " + std::to_string(ENOENT)},
      {"dangling link into a folder not there",
       [&] { fs::create_symlink(root_.path() / "share" / "Other.Ini", at); },
       "no target by a link " + std::to_string(ENOENT)},
      {"folder", [&] { fs::create_directory(at); }, "folder"},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "pipe"},
      {"link to a pipe",
       [&] {
         ASSERT_EQ(::mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
         fs::create_symlink(root_.path() / "fifo", at);
       },
       "pipe by a link"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", at); }, "device by a link"},
      {"link to /dev/null", [&] { fs::create_symlink("/dev/null", at); }, "device by a link"},
      {"at the bound", [&] { root_.write(at, std::string(rt::kIniSizeLimit, ';')); },
       "read " + std::to_string(rt::kIniSizeLimit)},
      {"past the bound", [&] { root_.write(at, std::string(rt::kIniSizeLimit + 1, ';')); },
       "too large"},
      {"mode 000",
       [&] {
         root_.write(at, "[A]\r\nB=1\r\n");
         fs::permissions(at, fs::perms::none);
         // The work folder is opened to all so that only the file's own mode keeps the other user
         // out; the loop restores owner_all.
         fs::permissions(root_.workDir(), fs::perms::all);
       },
       denied, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.make();
    // Taken before the child runs, so afterwards a refused write can be shown to have left the
    // same kind of entry at the name.
    const fs::file_type type = fs::symlink_status(at).type();
    test::ChildProcess reader([&](test::ChildProcess::Link& link) {
      // 4 is returned when privileges cannot be dropped, so the expected line never comes.
      if (c.asAnotherUser && !test::dropToUnprivilegedUser()) return 4;
      const rt::IniText read = rt::readIniText(at);
      // Indexed by read.notRead->what, so the order of these words fixes how each kind is
      // reported.
      static const char* const kWhat[] = {"folder",     "pipe",      "device",
                                          "unreadable", "too large", "no target"};
      // Gives "read N" with the text's size, or "missing", or the kind, then " by a link" and the
      // OS code when set.
      link.send(
          !read.notRead
              ? (read.present ? "read " + std::to_string(read.text.size()) : std::string("missing"))
              : kWhat[read.notRead->what] + std::string(read.notRead->link ? " by a link" : "") +
                    (read.notRead->osCode ? " " + std::to_string(read.notRead->osCode) : ""));
      const bool written =
          rt::WritePrivateProfileString("A", "B", "2", rt::WorkDir() + "Other.Ini");
      link.send(written ? "written" : "refused");
      return 0;
    });
    // A link to a file not there is written where it points when that folder is there.
    const bool toFolderThere =
        c.told.starts_with("no target") && fs::is_directory(fs::read_symlink(at).parent_path());
    // The cases whose write is expected to succeed.
    const bool whole = c.told.starts_with("read") || c.told == "missing" || toFolderThere;
    EXPECT_EQ(reader.readLine(std::chrono::seconds(10)), c.told);
    EXPECT_EQ(reader.readLine(std::chrono::seconds(10)), whole ? "written" : "refused");
    reader.kill();
    if (!whole || toFolderThere) {
      EXPECT_EQ(fs::symlink_status(at).type(), type);
    }
    if (toFolderThere) {
      // The write made the link's target as a new file holding only its entry; the target is
      // removed so the next case starts clean.
      EXPECT_EQ(test::readFile(fs::read_symlink(at)), "[A]\r\nB=2\r\n");
      fs::remove(fs::read_symlink(at));
    }
    fs::permissions(root_.workDir(), fs::perms::owner_all);
    // remove_all clears a file, link, FIFO or folder alike before the next case.
    fs::remove_all(at);
  }
}

// A file an editor saved "UTF-8", with a byte-order mark: the mark reads as nothing, the text
// as the program holds it ("Caf\xE9"); a write goes into the first section, keeps the mark
// once and every other byte, and writes its entry in UTF-8 as the rest of the file.
TEST_F(Profile, AByteOrderMarkReadsAsNothingAndAWriteKeepsIt) {
  const std::string mark = "\xEF\xBB\xBF";
  root_.write(file_, mark + "[Owner]\r\nTownName=Caf\u00E9\r\n; \u0141\u00F3d\u017A\n");
  const std::string name = rt::WorkDir() + "Tax.Ini";
  // The UTF-8 "é" in the file reads as the single byte \xE9.
  EXPECT_EQ(rt::GetPrivateProfileString("Owner", "TownName", "none", name), "Caf\xE9");
  EXPECT_TRUE(rt::profileHasSection(file_, "owner"));
  const rt::IniText read = rt::readIniText(file_);
  EXPECT_TRUE(read.utf8);
  // The text read back starts after the mark, and the utf8 flag records that it was there.
  EXPECT_TRUE(read.text.starts_with("[Owner]\r\n")) << read.text;
  // Values are passed as code-page bytes and stored as UTF-8. UserName goes after the comment
  // line, the section's last line, and that line's lone LF becomes CR LF.
  ASSERT_TRUE(rt::WritePrivateProfileString("OWNER", "UserName", "J\xFCrg", name));
  ASSERT_TRUE(rt::WritePrivateProfileString("Owner", "TownName", "Ca\xF1on", name));
  ASSERT_TRUE(rt::WritePrivateProfileString("Defaults", "IP", "h\xF4te", name));
  EXPECT_EQ(text(), mark +
                        "[Owner]\r\nTownName=Ca\u00F1on\r\n; \u0141\u00F3d\u017A\r\n"
                        "UserName=J\u00FCrg\r\n[Defaults]\r\nIP=h\u00F4te\r\n");
  EXPECT_EQ(rt::GetPrivateProfileString("Owner", "UserName", "none", name), "J\xFCrg");
  EXPECT_EQ(rt::GetPrivateProfileString("Defaults", "IP", "none", name), "h\xF4te");
}

TEST_F(Profile, WritingKeepsTheFileMode) {
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  ASSERT_TRUE(
      rt::WritePrivateProfileString("Owner", "PassWord", "enc:x", rt::WorkDir() + "Tax.Ini"));
  // The rewrite kept 0600 rather than giving the file a new mode.
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
