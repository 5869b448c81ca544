// The zip actions' errors name what is at fault: the member that does not read, the member
// with an unsafe name, the file to compress that is missing, the folder without room; the
// zip control hands the same error on beside its Status number.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/ole/zip_control.h"
#include "platform/rt/paths.h"
#include "tests/platform/ole/zip_test_archives.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;
using ole::ZipStatus;

namespace {

class ZipErrorTest : public ::testing::Test {
 protected:
  // Checks every field of an rt::Error from a zip action. subSystem is ZIP, subCode is the
  // ZipStatus number and genCode is nonzero. operation is the function's name, fileName is the
  // member or path at fault, and description is not empty.
  static void expectError(const rt::Error& error, ZipStatus status, const std::string& operation,
                          const std::string& fileName) {
    EXPECT_EQ(error.subSystem, "ZIP");
    EXPECT_EQ(error.subCode, static_cast<int>(status));
    EXPECT_NE(error.genCode, 0);
    EXPECT_EQ(error.operation, operation);
    EXPECT_EQ(error.fileName, fileName);
    EXPECT_FALSE(error.description.empty());
  }

  test::TempRoot root;
  std::vector<std::string> dbf{"*.dbf"};
};

TEST_F(ZipErrorTest, TheErrorNamesTheMemberOrFileAtFault) {
  const fs::path dest = root.path() / "dest";
  fs::create_directories(dest);
  auto inflating = root.path() / "inflating.zip";
  // Taxes.dbf is honest and comes first, and Dave.dbf's 5000 bytes are declared as 10, so the
  // error must name the second member, not the first.
  test::writeDeclaredArchive(inflating,
                             {{"Taxes.dbf", "taxes", 5}, {"Dave.dbf", std::string(5000, 'x'), 10}});
  auto hostile = root.path() / "hostile.zip";
  // The safe Taxes.dbf comes first, so the name reported is the unsafe member's full stored name.
  test::writeArchive(hostile, {{"Taxes.dbf", "t"}, {"sub/../../Evil.dbf", "e"}});
  auto twice = root.path() / "twice.zip";
  // The clash is reported on the second member to land on one name, by its stored name
  // old/DAVE.DBF.
  test::writeArchive(twice, {{"Dave.dbf", "1"}, {"old/DAVE.DBF", "2"}});

  const rt::Error check = ole::checkArchive(inflating);
  expectError(check, ZipStatus::BadMember, "checkArchive", "Dave.dbf");
  // A check error's description also names the archive file.
  EXPECT_NE(check.description.find("inflating.zip"), std::string::npos) << check.description;
  expectError(ole::extractFiles(inflating, dbf, dest), ZipStatus::BadMember, "extractFiles",
              "Dave.dbf");
  expectError(ole::extractFiles(hostile, dbf, dest), ZipStatus::UnsafeName, "extractFiles",
              "sub/../../Evil.dbf");
  expectError(ole::extractFiles(twice, dbf, dest), ZipStatus::UnsafeName, "extractFiles",
              "old/DAVE.DBF");
  EXPECT_TRUE(fs::is_empty(dest));

  auto huge = root.path() / "huge.zip";
  test::writeDeclaredArchive(huge, {{"Dave.dbf", "x", 1ull << 50}});
  // NoSpace names the destination folder, and NoDestination names the folder that is missing.
  expectError(ole::extractFiles(huge, dbf, dest), ZipStatus::NoSpace, "extractFiles",
              dest.string());
  expectError(ole::extractFiles(huge, dbf, root.path() / "none"), ZipStatus::NoDestination,
              "extractFiles", (root.path() / "none").string());

  const rt::Error missing = ole::checkArchive(root.path() / "missing.zip");
  expectError(missing, ZipStatus::NoArchive, "checkArchive",
              (root.path() / "missing.zip").string());

  const ole::ZipSource absent{root.path() / "Absent.dbf", "Absent.dbf"};
  // A one-element span over a source that does not exist. The error carries ENOENT as its osCode,
  // and no out.zip is left behind.
  const rt::Error compress = ole::compressFiles(root.path() / "out.zip", {&absent, 1});
  expectError(compress, ZipStatus::SourceMissing, "compressFiles", absent.file.string());
  EXPECT_EQ(compress.osCode, ENOENT);
  EXPECT_FALSE(fs::exists(root.path() / "out.zip"));

  // Only Taxes.dbf is asked for, so the unsafe member goes untouched and the extraction succeeds,
  // with genCode 0.
  EXPECT_EQ(ole::extractFiles(hostile, {{"Taxes.dbf"}}, dest).genCode, 0);  // none on success
}

TEST_F(ZipErrorTest, TheControlHandsTheErrorOnBesideItsStatus) {
  auto archive = root.path() / "inflating.zip";
  test::writeDeclaredArchive(archive, {{"Dave.dbf", std::string(5000, 'x'), 10}});
  // The ZipControl is used directly, by dispatch constants rather than names; LastError holds the
  // error of the last action.
  auto control = std::make_shared<ole::ZipControl>();
  const auto put = [&](int32_t id, rt::Value value) {
    control->Invoke(id, ole::InvokeKind::PropertyPut, {&value, 1});
  };
  // rt::windowsPath gives the archive's path in the Windows form that ZipFile is read in.
  put(ole::kZipDispZipFile, rt::windowsPath(archive));
  put(ole::kZipDispAction, ole::ZipActionCheck);
  EXPECT_EQ(control->Invoke(ole::kZipDispStatus, ole::InvokeKind::PropertyGet, {}).integer(),
            static_cast<int>(ZipStatus::BadMember));
  expectError(control->LastError(), ZipStatus::BadMember, "checkArchive", "Dave.dbf");

  // Running the None action resets Status to 0 and clears the last error.
  put(ole::kZipDispAction, ole::ZipActionNone);
  EXPECT_EQ(control->Invoke(ole::kZipDispStatus, ole::InvokeKind::PropertyGet, {}).integer(), 0);
  EXPECT_EQ(control->LastError().genCode, 0);
}

}  // namespace
