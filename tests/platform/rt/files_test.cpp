/*
 * Tests the file helpers over a temporary root that maps drive-letter names into a test tree:
 * wildcard matching, directory listings, existence, rename, erase and folder creation, whole-file
 * read, write and copy, share-mode opens with bounded retries, and the plain-file-name check.
 */
#include "platform/rt/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rt/error_handler.h"
#include "platform/rt/paths.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const std::vector<rt::DirEntry>& rows) {
  std::vector<std::string> out;
  for (const rt::DirEntry& row : rows) out.push_back(row.name);
  return out;
}

TEST(Files, WildcardsMatchWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.dbf", "DAVE.DBF", true},
      {"*.dbf", "Dave.dbf.bak", false},
      {"*.*", "README", true},
      {"*", "a.b.c", true},
      {"Da?e.*", "dave.ntx", true},
      {"Da?e.*", "Dae.ntx", false},
      {"town*.zip", "Town.zip", true},
      {"town*.zip", "Town1.zip", true},
      {"*a*b", "xaxxb", true},
      {"*a*b", "xaxxbc", false},
      {"", "", true},
      {"exact.txt", "EXACT.TXT", true},
  };
  // '*' matches any run, dots included, and '?' exactly one character. The whole name must match,
  // so "*.dbf" misses "Dave.dbf.bak", and an empty pattern matches an empty name.
  for (const Case& c : cases)
    EXPECT_EQ(rt::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, DirectoryListsMatchingFilesAndFolders) {
  test::TempRoot root;
  fs::path tmp = root.drive('c') / "Taxes/Merge/Tmp";
  root.write(tmp / "DAVE.DBF", "12345");
  root.write(tmp / "exmpt.dbf", "");
  root.write(tmp / "Dave.ntx", "x");
  fs::create_directories(tmp / "Sub.dbf");

  // Folders appear only when "D" is asked for. A file row gives its size, attribute "A", today's
  // date for a file just written and an eight-character time. A path with no pattern lists the
  // three files, and a missing folder gives an empty list.
  auto rows = rt::Directory("c:\\taxes\\merge\\tmp\\*.dbf");
  EXPECT_EQ(names(rows), (std::vector<std::string>{"DAVE.DBF", "exmpt.dbf"}));
  EXPECT_EQ(rows[0].size, 5u);
  EXPECT_EQ(rows[0].attributes, "A");
  EXPECT_EQ(rows[0].date, rt::Date::today());
  EXPECT_EQ(rows[0].time.size(), 8u);

  auto withFolders = rt::Directory("C:\\Taxes\\Merge\\Tmp\\*.dbf", "D");
  EXPECT_EQ(names(withFolders), (std::vector<std::string>{"DAVE.DBF", "exmpt.dbf", "Sub.dbf"}));
  EXPECT_EQ(withFolders[2].attributes, "D");
  EXPECT_EQ(rt::Directory("C:\\Taxes\\Merge\\Tmp\\").size(), 3u);
  EXPECT_TRUE(rt::Directory("C:\\NoSuchFolder\\*.*").empty());
}

TEST(Files, ExistEraseRenameAndFolders) {
  test::TempRoot root;
  root.write(root.drive('c') / "Taxes/Merge/Town.zip", "zip");
  EXPECT_TRUE(rt::File("C:\\taxes\\merge\\town.zip"));
  // File accepts wildcards, but it is false for a folder, for no match and for an empty name.
  EXPECT_TRUE(rt::File("C:\\Taxes\\Merge\\T*.ZIP"));
  EXPECT_FALSE(rt::File("C:\\Taxes\\Merge"));
  EXPECT_FALSE(rt::File("C:\\Taxes\\Merge\\*.dbf"));
  EXPECT_FALSE(rt::File(""));

  // DirMake returns 0 or the errno: EEXIST when the folder is already there, ENOENT when its
  // parent is missing.
  EXPECT_EQ(rt::DirMake("C:\\Taxes\\Merge\\Tmp"), 0);
  EXPECT_EQ(rt::DirMake("C:\\Taxes\\Merge\\Tmp"), EEXIST);
  EXPECT_EQ(rt::DirMake("C:\\NoSuch\\Tmp"), ENOENT);

  EXPECT_TRUE(rt::FRename("C:\\Taxes\\Merge\\Town.zip", "C:\\Taxes\\Merge\\Tmp\\Old.zip"));
  root.write(root.drive('c') / "Taxes/Merge/new.zip", "new");
  // The target exists under another case, so the rename fails and the existing file keeps its
  // bytes.
  EXPECT_FALSE(rt::FRename("C:\\Taxes\\Merge\\new.zip", "C:\\Taxes\\Merge\\Tmp\\OLD.ZIP"));
  EXPECT_EQ(test::readFile(root.drive('c') / "Taxes/Merge/Tmp/Old.zip"), "zip");

  EXPECT_TRUE(rt::FErase("c:\\TAXES\\merge\\tmp\\old.zip"));
  // Erasing twice fails the second time, and a folder is not erased.
  EXPECT_FALSE(rt::FErase("C:\\Taxes\\Merge\\Tmp\\Old.zip"));
  EXPECT_FALSE(rt::FErase("C:\\Taxes\\Merge\\Tmp"));
}

TEST(Files, MemoReadWriteAndCopy) {
  test::TempRoot root;
  fs::create_directories(root.drive('c') / "Mail");
  // Eight bytes holding CR LF, a NUL and 0xFF come back unchanged, so reads and writes are binary.
  std::string bytes("line\r\n\0\xff", 8);
  EXPECT_TRUE(rt::MemoWrit("C:\\Mail\\msg.rtf", bytes));
  EXPECT_EQ(rt::MemoRead("c:\\mail\\MSG.RTF"), bytes);
  EXPECT_TRUE(rt::MemoWrit("C:\\Mail\\msg.rtf", ""));  // replaces
  EXPECT_EQ(rt::MemoRead("C:\\Mail\\msg.rtf"), "");
  EXPECT_FALSE(rt::MemoWrit("C:\\NoSuch\\msg.rtf", "x"));
  EXPECT_EQ(rt::MemoRead("C:\\NoSuch\\msg.rtf"), "");
  EXPECT_EQ(rt::MemoRead("C:\\Mail"), "");  // a folder reads as nothing, not as an exception

  EXPECT_TRUE(rt::MemoWrit("C:\\Mail\\a.log", "old log"));
  EXPECT_TRUE(rt::MemoWrit("C:\\Mail\\a.bak", "older"));
  // The copy replaces the existing target's contents.
  EXPECT_TRUE(rt::FileCopy("C:\\Mail\\A.LOG", "C:\\Mail\\a.bak"));
  EXPECT_EQ(rt::MemoRead("C:\\Mail\\a.bak"), "old log");
  EXPECT_FALSE(rt::FileCopy("C:\\Mail\\missing", "C:\\Mail\\b.bak"));
}

TEST(Files, ExclusiveOpenSetsTheNetworkFlagAndRetriesAreBounded) {
  test::TempRoot root;
  root.write(root.drive('c') / "log.txt", "");
  rt::FileHandle held = rt::FOpen("C:\\log.txt", O_RDWR, rt::Share::Exclusive);
  ASSERT_TRUE(held.valid());
  EXPECT_FALSE(rt::NetErr());

  auto start = std::chrono::steady_clock::now();
  // Five tries 2 ms apart fail while the exclusive handle is held and leave the network flag set;
  // the four waits between them take at least 8 ms.
  rt::FileHandle second = rt::OpenWithRetry("C:\\log.txt", O_RDWR, rt::Share::Exclusive, 5,
                                            std::chrono::milliseconds(2));
  EXPECT_FALSE(second.valid());
  EXPECT_TRUE(rt::NetErr());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(8));

  EXPECT_TRUE(rt::FOpen("C:\\log.txt", O_RDONLY).valid());  // shared opens go on
  // The flag is false again after this open, so it reflects only the latest open.
  EXPECT_FALSE(rt::NetErr());

  // A missing file fails with ENOENT and is not treated as a sharing failure.
  EXPECT_FALSE(rt::OpenWithRetry("C:\\missing.txt", O_RDWR).valid());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(rt::NetErr());

  // Replacing the held handle with an empty one releases the lock.
  held = rt::FileHandle();
  EXPECT_TRUE(rt::OpenWithRetry("C:\\log.txt", O_RDWR, rt::Share::Exclusive).valid());
}

TEST(PlainFileName, RefusesSeparatorsDrivesDotsAndControls) {
  for (const char* name : {"Town.zip", "With Blank.zip", "a.b.zip", "T\xe9l\xe9.zip", "a..zip",
                           "Zab CO., INC..zip", "...", ".hidden.zip"})
    EXPECT_TRUE(rt::isPlainFileName(name)) << name;
  // Blanks, several dots, bytes above 0x7F and a leading dot are allowed; empty or blank names,
  // "." and "..", separators, a drive colon, control bytes including 0x7F and server paths are
  // refused.
  for (const char* name : {"", "   ", ".", "..", "..\\x.zip", "a/b.zip", "C:x.zip", "tab\t.zip",
                           "del\x7f.zip", "\\\\server\\x.zip"})
    EXPECT_FALSE(rt::isPlainFileName(name)) << name;
}

}  // namespace
