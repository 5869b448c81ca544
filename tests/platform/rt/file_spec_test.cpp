/*
 * Tests FileSpec, which splits a name into drive, path, file name and extension, rebuilds it with
 * FullPath, lets each part be set alone, and finds files through the path mapping that TempRoot
 * sets up.
 */
#include "platform/rt/file_spec.h"

#include <gtest/gtest.h>

#include "platform/rt/paths.h"
#include "tests/support/temp_root.h"

namespace {

TEST(FileSpec, SplitsNames) {
  struct Case {
    const char* name;
    const char* drive;
    const char* path;
    const char* fileName;
    const char* extension;
  } cases[] = {
      {"C:\\Taxes\\Dave.DBF", "C:", "\\Taxes\\", "Dave", ".DBF"},
      {"\\\\server\\share\\dir\\Dave.DBF", "", "\\\\server\\share\\dir\\", "Dave", ".DBF"},
      {"Dave.dbf", "", "", "Dave", ".dbf"},
      {"C:\\Taxes\\README", "C:", "\\Taxes\\", "README", ""},
      {"C:\\Taxes\\", "C:", "\\Taxes\\", "", ""},
      {"C:Dave.dbf", "C:", "", "Dave", ".dbf"},
      {"/srv/taxes/a.b.c", "", "/srv/taxes/", "a.b", ".c"},
      {"Merge\\Tmp\\x.zip", "", "Merge\\Tmp\\", "x", ".zip"},
      {"", "", "", "", ""},
  };
  // Only the last dot starts the extension, a server share has no drive and stays in the path,
  // "C:" may stand without a path, and FullPath gives back the input exactly.
  for (const Case& c : cases) {
    rt::FileSpec spec(c.name);
    EXPECT_EQ(spec.Drive(), c.drive) << c.name;
    EXPECT_EQ(spec.Path(), c.path) << c.name;
    EXPECT_EQ(spec.FileName(), c.fileName) << c.name;
    EXPECT_EQ(spec.Extension(), c.extension) << c.name;
    EXPECT_EQ(spec.FullPath(), c.name);
  }
}

TEST(FileSpec, AssigningOnePartKeepsTheOthers) {
  rt::FileSpec spec("Dave.DBF");
  // Drive("C") gains a colon, and a path without a trailing separator gains one. A whole name
  // passed to FileName or FullPath replaces the parts it covers, and a name without a dot leaves
  // the extension empty.
  spec.Drive("C");
  spec.Path("\\Taxes");
  EXPECT_EQ(spec.FullPath(), "C:\\Taxes\\Dave.DBF");
  spec.Path("\\Taxes\\Merge\\Tmp\\");
  EXPECT_EQ(spec.FullPath(), "C:\\Taxes\\Merge\\Tmp\\Dave.DBF");
  spec.Extension("ntx");
  EXPECT_EQ(spec.Drive() + spec.Path() + spec.FileName() + spec.Extension(),
            "C:\\Taxes\\Merge\\Tmp\\Dave.ntx");

  rt::FileSpec folderOnly("C:\\Taxes\\");
  folderOnly.FileName("Dave.DBF");  // a whole file name also sets the extension
  EXPECT_EQ(folderOnly.FileName(), "Dave");
  EXPECT_EQ(folderOnly.Extension(), ".DBF");
  folderOnly.FullPath("D:\\Other\\x");
  EXPECT_EQ(folderOnly.Drive() + folderOnly.Path(), "D:\\Other\\");
  EXPECT_EQ(folderOnly.Extension(), "");
}

TEST(FileSpec, NetworkPathAloneOrWithTheCurrentDrive) {
  test::TempRoot root;
  rt::FileSpec spec("\\\\srv\\share\\dir\\Dave.DBF");
  // A server path alone maps under unc in the root; with a drive before it, the same text maps
  // into that drive's folder.
  EXPECT_EQ(rt::mapPath(spec.Path()), root.path() / "unc/srv/share/dir");
  spec.Drive("C");
  EXPECT_EQ(spec.Drive() + spec.Path(), "C:\\\\srv\\share\\dir\\");
  EXPECT_EQ(rt::mapPath(spec.Drive() + spec.Path()), root.drive('c') / "srv/share/dir");
}

TEST(FileSpec, FindLooksThroughTheMappingWithoutRegardToCase) {
  test::TempRoot root;
  root.write(root.drive('c') / "TAXES/DAVE.DBF", "x");
  // The match ignores case, and a name that is only a folder, with or without a trailing
  // separator, is not found.
  EXPECT_TRUE(rt::FileSpec("c:\\taxes\\dave.dbf").Find());
  EXPECT_FALSE(rt::FileSpec("C:\\Taxes\\Arlmyr.dbf").Find());
  EXPECT_FALSE(rt::FileSpec("C:\\Taxes\\").Find());
  EXPECT_FALSE(rt::FileSpec("C:\\Taxes").Find());  // a folder is not a file
}

}  // namespace
