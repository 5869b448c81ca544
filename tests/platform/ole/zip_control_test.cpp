#include "platform/ole/zip_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ole/compound_file.h"
#include "platform/ole/ole_control.h"
#include "platform/rt/error.h"
#include "tests/platform/ole/zip_test_archives.h"
#include "tests/support/build_tree.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;
using ole::InvokeKind;
using ole::VarType;

namespace {

// Runs the test in a fresh current folder, as the program runs in its own.
class CurrentFolder {
 public:
  // saved_ is taken before the switch so the destructor can return there; the folder is made first
  // because current_path throws on a missing one.
  explicit CurrentFolder(const fs::path& folder) : saved_(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~CurrentFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

class ZipControlTest : public ::testing::Test {
 protected:
  // Member order matters. root is built first, then here switches into root/current, and control
  // is built after that. So the storage written in the body lands in, and is found in, the current
  // folder, and the destructors undo it all in reverse.
  ZipControlTest() : here(root.path() / "current") {
    ole::writeZipControlStorage(root.path() / "current");
    control.CreateFromAppDocStorage(ole::kZipControlStorage);
  }

  // get passes no argument, with the wanted type in the last descriptor field. put passes one
  // value, with its type in the field before that.
  rt::Value get(const char* name, int32_t id, VarType type) {
    return control.AutoObject()->InvokeMethod(
        {rt::Symbol(name), id, InvokeKind::PropertyGet, 0, VarType::Empty, type}, {});
  }
  void put(const char* name, int32_t id, VarType type, rt::Value value) {
    control.AutoObject()->InvokeMethod(
        {rt::Symbol(name), id, InvokeKind::PropertyPut, 1, type, VarType::Empty}, {&value, 1});
  }
  // Writes the action number to Action and returns Status read as I2: 0 on success, otherwise the
  // ZipStatus number, as the failure tests compare.
  int action(int32_t value) {
    put("Action", 17, VarType::UserDefined, value);
    return get("Status", 15, VarType::I2).integer();
  }

  test::TempRoot root;
  CurrentFolder here;
  ole::OleControl control;
};

TEST_F(ZipControlTest, StoredDesignValuesAreRead) {
  EXPECT_EQ(get("LongFileNames", 42, VarType::Bool), rt::Value(true));
  EXPECT_EQ(get("StorePaths", 40, VarType::UserDefined), rt::Value(0));
  EXPECT_EQ(get("ZipFile", 6, VarType::BStr), rt::Value(""));
  EXPECT_EQ(get("ReadOnly", 3, VarType::Bool), rt::Value(false));
}

TEST_F(ZipControlTest, SixTablesRoundTripThroughWindowsPaths) {
  auto data = root.drive('c') / "My Taxes";
  // The names on disk differ in case from the names passed in, so files must be found without
  // regard to case. Each member keeps the requested name, so DaveYr.Dbf holds daveyr.dbf's
  // contents.
  const char* onDisk[] = {"DAVE.DBF",  "daveyr.dbf",  "Exmpt.DBF",
                          "TAXES.dbf", "partial.DBF", "PARTNEW.DBF"};
  for (const char* name : onDisk) root.write(data / name, std::string("table ") + name);
  fs::create_directories(data / "DnLoad");
  fs::create_directories(data / "Merge" / "Tmp");

  auto paths = rt::makeArray();
  for (const char* name :
       {"Dave.Dbf", "DaveYr.Dbf", "Exmpt.Dbf", "Taxes.Dbf", "Partial.Dbf", "PartNew.Dbf"})
    paths->push_back(std::string("C:\\My Taxes\\") + name);
  put("ZipFile", 6, VarType::BStr, "C:\\My Taxes\\DnLoad\\Town.zip");
  // For compression, FileSpec takes an array of full paths. For check and extract below, it takes
  // a pattern string.
  put("FileSpec", 13, VarType::BStr, paths);
  ASSERT_EQ(action(ole::ZipActionCompress), 0);
  auto members = test::readArchive(data / "DnLoad" / "Town.zip");
  ASSERT_EQ(members.size(), 6u);
  EXPECT_EQ(members[1], (std::pair<std::string, std::string>{"DaveYr.Dbf", "table daveyr.dbf"}));

  put("ZipFile", 6, VarType::BStr, "C:\\My Taxes\\DnLoad\\Town.zip");
  put("DestPath", 43, VarType::BStr, "C:\\My Taxes\\Merge\\Tmp\\");
  put("FileSpec", 13, VarType::BStr, "*.dbf");
  EXPECT_EQ(action(ole::ZipActionCheck), 0);
  EXPECT_EQ(action(ole::ZipActionExtract), 0);
  // The extracted file takes the member's stored name PartNew.Dbf and holds PARTNEW.DBF's
  // contents.
  EXPECT_EQ(test::readFile(data / "Merge" / "Tmp" / "PartNew.Dbf"), "table PARTNEW.DBF");
  // ZipActionNone does no work and still reports 0.
  EXPECT_EQ(action(ole::ZipActionNone), 0);
}

TEST_F(ZipControlTest, BlankSeparatedListAndFailureStatuses) {
  auto data = root.drive('c') / "Taxes";
  root.write(data / "Dave.Dbf", "d");
  root.write(data / "Exmpt.Dbf", "e");
  put("ZipFile", 6, VarType::BStr, "C:\\Taxes\\T.zip");
  // The trailing blank yields no empty third name, so exactly two members are written.
  put("FileSpec", 13, VarType::BStr, "C:\\Taxes\\Dave.Dbf C:\\Taxes\\Exmpt.Dbf ");
  EXPECT_EQ(action(ole::ZipActionCompress), 0);
  EXPECT_EQ(test::readArchive(data / "T.zip").size(), 2u);

  root.write(data / "bad.zip", "no archive");
  put("ZipFile", 6, VarType::BStr, "C:\\Taxes\\bad.zip");
  EXPECT_EQ(action(ole::ZipActionCheck), static_cast<int>(ole::ZipStatus::NotZip));
  put("ZipFile", 6, VarType::BStr, "");
  // An empty ZipFile and an unknown action number both come back as BadRequest in Status, not as a
  // raised error.
  EXPECT_EQ(action(ole::ZipActionCheck), static_cast<int>(ole::ZipStatus::BadRequest));
  EXPECT_EQ(action(99), static_cast<int>(ole::ZipStatus::BadRequest));
}

TEST_F(ZipControlTest, InvocationsAreCheckedAtTheDispatchBoundary) {
  EXPECT_THROW(put("ZipFile", 6, VarType::BStr, 5), rt::RuntimeError);    // type mismatch
  EXPECT_THROW(put("Status", 15, VarType::I2, 40000), rt::RuntimeError);  // I2 overflow
  EXPECT_THROW(get("Nothing", 99, VarType::I4), rt::RuntimeError);        // no such id
  rt::Value one = 1;
  EXPECT_THROW(
      control.AutoObject()->InvokeMethod(
          {rt::Symbol("Status"), 15, InvokeKind::PropertyGet, 0, VarType::Empty, VarType::I2},
          {&one, 1}),
      rt::RuntimeError);  // a read takes no argument
  // AboutBox, called as a method with no argument and a Void result, returns nil rather than
  // raising.
  EXPECT_TRUE(control.AutoObject()
                  ->InvokeMethod({rt::Symbol("AboutBox"), -552, InvokeKind::Method, 0,
                                  VarType::Empty, VarType::Void},
                                 {})
                  .isNil());
}

TEST(OleControlTest, MissingOrForeignStorageRaises) {
  test::TempRoot root;
  // The current folder is empty and no storage was written, so creation raises and leaves no
  // automation object.
  CurrentFolder here(root.path() / "empty");
  ole::OleControl control;
  EXPECT_THROW(control.CreateFromAppDocStorage(ole::kZipControlStorage), rt::RuntimeError);
  EXPECT_EQ(control.AutoObject(), nullptr);

  // A file under the storage name that is not a compound file raises too.
  root.write(fs::current_path() / "Zabftp.MDF", "plain text, no compound file");
  EXPECT_THROW(control.CreateFromAppDocStorage(ole::kZipControlStorage), rt::RuntimeError);

  std::string path[] = {"Other", "Contents"};
  // A compound file with a stream only at another storage path raises.
  ole::writeCompoundStream("Zabftp.MDF", path, "Class=x\n");
  EXPECT_THROW(control.CreateFromAppDocStorage(ole::kZipControlStorage), rt::RuntimeError);

  // The right storage with an unknown class name raises, and so does the right class with a stored
  // value it cannot read.
  ole::writeStoredControl("Zabftp.MDF", ole::kZipControlStorage, {"Unknown.Control", ""});
  EXPECT_THROW(control.CreateFromAppDocStorage(ole::kZipControlStorage), rt::RuntimeError);

  ole::writeStoredControl("Zabftp.MDF", ole::kZipControlStorage,
                          {ole::ZipControl::kClassName, "Recurse=maybe\n"});
  EXPECT_THROW(control.CreateFromAppDocStorage(ole::kZipControlStorage), rt::RuntimeError);
}

TEST(OleControlTest, ShippedFileInTheProgramFolderIsFound) {
  test::TempRoot root;
  CurrentFolder here(root.path() / "elsewhere");
  // The storage is written only to root.workDir(), not the current folder, and creation still
  // finds it there.
  ole::writeZipControlStorage(root.workDir());
  ole::OleControl control;
  EXPECT_TRUE(control.CreateFromAppDocStorage(ole::kZipControlStorage));
  EXPECT_NE(control.AutoObject(), nullptr);
}

TEST(OleControlTest, TheBuildShipsTheStorageFile) {
  test::TempRoot root;
  CurrentFolder here(root.path() / "current");
  fs::path built = test::buildTree();
  // test::buildTree() is the build output, which must place the storage file both beside the tests
  // and in app. The app copy must hold a readable control whose LongFileNames is true.
  EXPECT_TRUE(fs::exists(built / "tests" / "Zabftp.MDF"));
  fs::copy_file(built / "app" / "Zabftp.MDF", "Zabftp.MDF");
  ole::OleControl control;
  control.CreateFromAppDocStorage(ole::kZipControlStorage);
  EXPECT_EQ(
      control.AutoObject()->InvokeMethod({rt::Symbol("LongFileNames"), 42, InvokeKind::PropertyGet,
                                          0, VarType::Empty, VarType::Bool},
                                         {}),
      rt::Value(true));
}

}  // namespace
