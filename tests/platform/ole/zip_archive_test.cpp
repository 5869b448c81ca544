/*
 * Exercises ole::compressFiles, checkArchive and extractFiles on several kinds of archive: ones
 * written by compressFiles itself, by the libzip helpers, by hand-built headers with false sizes,
 * and by the zip command-line tool. Extraction takes members by base-name pattern without regard
 * to case and writes them flat into one folder. On damage, unsafe or clashing names, lying sizes
 * or a caller's stop, it refuses the whole archive and leaves the destination as it was. Each test
 * owns a fresh test::TempRoot. folder() makes subfolders in it, and filesOutside() finds stray
 * output.
 */
#include "platform/ole/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/platform/ole/zip_test_archives.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;
using ole::ZipStatus;

namespace {

class ZipArchiveTest : public ::testing::Test {
 protected:
  // create_directories leaves an existing folder alone, so asking for the same name twice returns
  // the same path without error.
  fs::path folder(const std::string& name) const {
    fs::create_directories(root.path() / name);
    return root.path() / name;
  }
  // Every regular file below the temporary root, outside the given folder.
  std::vector<fs::path> filesOutside(const fs::path& dest, const fs::path& archive) const {
    std::vector<fs::path> found;
    // Only a file's direct parent is compared with dest, so a file in a subfolder of dest still
    // counts as outside; the archive is excluded by its full path.
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
      if (entry.is_regular_file() && entry.path().parent_path() != dest && entry.path() != archive)
        found.push_back(entry.path());
    return found;
  }

  test::TempRoot root;
  // The pattern most tests extract with; because case is ignored, it also takes .Dbf and .DBF
  // members.
  std::vector<std::string> dbf{"*.dbf"};
};

TEST_F(ZipArchiveTest, CompressCheckExtractRoundTrip) {
  auto data = folder("data");
  std::vector<ole::ZipSource> sources;
  for (std::string name : {"Dave.Dbf", "DaveYr.Dbf", "Exmpt.Dbf"}) {
    std::string content(100000, name[0]);  // compressible, larger than one read block
    // Each content ends with its file's name, so the three files differ beyond their first letter;
    // the member is named by the second field, not by the path on disk.
    sources.push_back({root.write(data / name, content + name), name});
  }
  auto archive = data / "Town.zip";
  ASSERT_EQ(ole::compressFiles(archive, sources), ZipStatus::Ok);
  // Stored, three files of about 100000 bytes each would exceed 300 KB; under 30000 bytes shows
  // real compression.
  EXPECT_LT(fs::file_size(archive), 30000u);  // deflated
  EXPECT_EQ(ole::checkArchive(archive), ZipStatus::Ok);

  auto dest = folder("out");
  ASSERT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::Ok);
  for (const auto& source : sources)
    EXPECT_EQ(test::readFile(dest / source.name), test::readFile(source.file));
  // The system unzip tool must accept the archive too, so it is a standard zip; the test needs
  // unzip on the PATH and a shell with /dev/null.
  EXPECT_EQ(std::system(("unzip -tq " + archive.string() + " >/dev/null").c_str()), 0);
}

TEST_F(ZipArchiveTest, FailedCompressKeepsTheOldArchive) {
  auto data = folder("data");
  auto archive = data / "Town.zip";
  test::writeArchive(archive, {{"Old.dbf", "old"}});
  std::vector<ole::ZipSource> sources{{root.write(data / "A.dbf", "a"), "A.dbf"},
                                      {data / "Missing.dbf", "Missing.dbf"}};
  // One missing source fails the whole compression, and the archive already at that path keeps its
  // single old member.
  EXPECT_EQ(ole::compressFiles(archive, sources), ZipStatus::SourceMissing);
  EXPECT_EQ(test::readArchive(archive), (test::Members{{"Old.dbf", "old"}}));

  sources.pop_back();
  // A target in a folder that does not exist gives WriteFailed; an empty source list gives
  // BadRequest.
  EXPECT_EQ(ole::compressFiles(data / "NoFolder" / "Town.zip", sources), ZipStatus::WriteFailed);
  EXPECT_EQ(ole::compressFiles(archive, {}), ZipStatus::BadRequest);
  // A complete compression replaces the old archive's members.
  ASSERT_EQ(ole::compressFiles(archive, sources), ZipStatus::Ok);
  EXPECT_EQ(test::readArchive(archive), (test::Members{{"A.dbf", "a"}}));
  // Only A.dbf and Town.zip are left in data, so no working file from the failed or successful
  // runs remains beside the archive.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 2);
}

TEST_F(ZipArchiveTest, ArchiveOfTheCommandLineToolExtracts) {
  auto data = folder("data");
  root.write(data / "sub" / "PartNew.DBF", "partnew");
  root.write(data / "Partial.dbf", "partial");
  root.write(data / "Partcde.ntx", "index");
  // zip -r stores PartNew.DBF under sub/. The .ntx file is included so the *.dbf pattern is seen
  // to leave it out.
  ASSERT_EQ(std::system(
                ("cd " + data.string() + " && zip -qr t.zip sub Partial.dbf Partcde.ntx").c_str()),
            0);
  auto dest = folder("out");
  EXPECT_EQ(ole::checkArchive(data / "t.zip"), ZipStatus::Ok);
  ASSERT_EQ(ole::extractFiles(data / "t.zip", dbf, dest), ZipStatus::Ok);
  EXPECT_EQ(test::readFile(dest / "PartNew.DBF"), "partnew");  // written flat
  EXPECT_EQ(test::readFile(dest / "Partial.dbf"), "partial");
  EXPECT_FALSE(fs::exists(dest / "Partcde.ntx"));
  EXPECT_FALSE(fs::exists(dest / "sub"));
}

TEST_F(ZipArchiveTest, DamagedArchivesAreRefused) {
  auto data = folder("data");
  auto good = data / "good.zip";
  // The true flag stores the member uncompressed, so MARKER lies literally in the file's bytes and
  // can be altered below.
  test::writeArchive(
      good, {{"Dave.dbf", std::string(5000, 'x') + "MARKER" + std::string(5000, 'y')}}, true);
  std::string bytes = test::readFile(good);

  auto notZip = root.write(data / "notzip.zip", "This is no archive at all, just some text.");
  auto empty = root.write(data / "empty.zip", "");
  // Cutting off the second half removes the archive's closing records, so it no longer reads as
  // zip at all.
  auto truncated = root.write(data / "truncated.zip", bytes.substr(0, bytes.size() / 2));
  std::string damaged = bytes;
  // Changing one content byte keeps the structure readable but breaks the member's CRC, which
  // gives BadMember rather than NotZip.
  damaged[damaged.find("MARKER")] = 'N';
  auto crc = root.write(data / "crc.zip", damaged);

  struct Case {
    fs::path archive;
    ZipStatus status;
  };
  for (const auto& [archive, status] :
       {Case{data / "missing.zip", ZipStatus::NoArchive}, Case{notZip, ZipStatus::NotZip},
        Case{empty, ZipStatus::NotZip}, Case{truncated, ZipStatus::NotZip},
        Case{crc, ZipStatus::BadMember}}) {
    SCOPED_TRACE(archive.filename().string());
    EXPECT_EQ(ole::checkArchive(archive), status);
    // Each case gets its own destination, named by the archive's stem, so the emptiness check sees
    // only that case's output.
    auto dest = folder("out_" + archive.stem().string());
    EXPECT_EQ(ole::extractFiles(archive, dbf, dest), status);
    EXPECT_TRUE(fs::is_empty(dest));  // no partial file left behind
  }
  // Even a sound archive is refused when the destination folder does not exist.
  EXPECT_EQ(ole::extractFiles(good, dbf, data / "nofolder"), ZipStatus::NoDestination);
}

TEST_F(ZipArchiveTest, HostileMemberNamesAreRefused) {
  auto dest = folder("work/Merge/Tmp");
  auto archive = root.path() / "work" / "hostile.zip";
  // The names mix parent steps written with slash and with backslash, an absolute path and two
  // drive-letter forms. folder/Dave.dbf is the one matched member that would be safe on its own.
  test::writeArchive(archive, {{"../evil.dbf", "1"},
                               {"sub/../../evil2.dbf", "2"},
                               {"..\\evil3.dbf", "3"},
                               {(root.path() / "abs.dbf").string(), "4"},
                               {"C:\\Windows\\drive.dbf", "5"},
                               {"c:drive2.dbf", "6"},
                               {"folder/Dave.dbf", "dave"},
                               {"../note.txt", "not matched"}});
  EXPECT_EQ(ole::checkArchive(archive), ZipStatus::Ok);  // readable, only unsafe to extract
  EXPECT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::UnsafeName);
  EXPECT_TRUE(fs::is_empty(dest));  // not even the safe member
  // Nothing landed elsewhere under the root either, such as one level up, where ../evil.dbf would
  // resolve.
  EXPECT_TRUE(filesOutside(dest, archive).empty());
}

TEST_F(ZipArchiveTest, MembersThatWouldLandOnOneNameRefuseTheArchive) {
  auto dest = folder("dest");
  // Each case puts two matched members on one base name: once by flattening a folder path away,
  // once by names that differ only in case.
  const test::Members cases[] = {
      {{"Dave.dbf", "new"}, {"old/Dave.dbf", "old"}},
      {{"Taxes.dbf", "t"}, {"Dave.dbf", "1"}, {"DAVE.DBF", "2"}},
  };
  for (const auto& members : cases) {
    // The last member's name labels the case in any failure trace.
    SCOPED_TRACE(members.back().first);
    auto archive = root.path() / "twice.zip";
    test::writeArchive(archive, members);
    EXPECT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::UnsafeName);
    EXPECT_TRUE(fs::is_empty(dest));
  }
  // A same name that the pattern does not take is no clash.
  auto archive = root.path() / "fine.zip";
  // The two .ntx members also share a name without regard to case, but *.dbf does not take them,
  // so only Dave.dbf is written.
  test::writeArchive(archive, {{"Dave.dbf", "d"}, {"old/Dave.ntx", "n"}, {"DAVE.NTX", "n"}});
  EXPECT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::Ok);
}

// Declared sizes are checked before anything is written; a member that inflates past its
// declared size stops the extraction, and the members already written go too.
TEST_F(ZipArchiveTest, DeclaredSizesBoundTheExtraction) {
  auto dest = folder("dest");
  auto archive = root.path() / "declared.zip";
  // 4 << 20 bytes of zeros, declared as 1000 bytes, so the member inflates far past its claim.
  const std::string bomb(4 << 20, '\0');
  test::writeDeclaredArchive(archive, {{"Taxes.dbf", "taxes", 5}, {"Dave.dbf", bomb, 1000}});
  // Taxes.dbf is honest and comes first, so it is written before Dave.dbf is found out; dest still
  // ends empty.
  EXPECT_EQ(ole::checkArchive(archive), ZipStatus::BadMember);
  EXPECT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::BadMember);
  EXPECT_TRUE(fs::is_empty(dest));

  // A declared size of 2^50 bytes is beyond any free space, and NoSpace is given without the tiny
  // real content being read.
  test::writeDeclaredArchive(archive, {{"Taxes.dbf", "taxes", 5}, {"Dave.dbf", "x", 1ull << 50}});
  EXPECT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::NoSpace);
  EXPECT_TRUE(fs::is_empty(dest));

  test::writeDeclaredArchive(archive, {{"Taxes.dbf", "taxes", 5}, {"Dave.dbf", "dave", 4}});
  ASSERT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::Ok);  // honest sizes read
  EXPECT_EQ(test::readFile(dest / "Dave.dbf"), "dave");
}

TEST_F(ZipArchiveTest, ExtractionReplacesALinkInsteadOfWritingThroughIt) {
  auto dest = folder("dest");
  auto outside = root.write(root.path() / "outside.dbf", "keep");
  // dest/Dave.dbf is a link to a file outside dest. Extraction must put a plain file in the link's
  // place and leave the link's target unchanged.
  fs::create_symlink(outside, dest / "Dave.dbf");
  auto archive = root.path() / "a.zip";
  test::writeArchive(archive, {{"Dave.dbf", "new"}});
  ASSERT_EQ(ole::extractFiles(archive, dbf, dest), ZipStatus::Ok);
  EXPECT_EQ(test::readFile(outside), "keep");
  EXPECT_FALSE(fs::is_symlink(dest / "Dave.dbf"));
  EXPECT_EQ(test::readFile(dest / "Dave.dbf"), "new");
}

TEST_F(ZipArchiveTest, PatternsMatchBaseNamesWithoutRegardToCase) {
  auto dest = folder("dest");
  auto archive = root.path() / "a.zip";
  test::writeArchive(archive, {{"DAVE.DBF", "1"}, {"x/taxes.Dbf", "2"}, {"dave.ntx", "3"}});
  // dave.* takes both DAVE.DBF and dave.ntx. T?XES.DBF takes x/taxes.Dbf through its base name,
  // with ? standing for any one character.
  std::vector<std::string> patterns{"dave.*", "T?XES.DBF"};
  ASSERT_EQ(ole::extractFiles(archive, patterns, dest), ZipStatus::Ok);
  EXPECT_TRUE(fs::exists(dest / "DAVE.DBF"));
  EXPECT_TRUE(fs::exists(dest / "taxes.Dbf"));
  EXPECT_TRUE(fs::exists(dest / "dave.ntx"));
}

// A caller that says stop between two blocks read: the check and the extraction end there,
// the extraction leaving the folder as it was (the file it would have replaced kept, no
// member half or wholly written); a caller asked at every block that goes on gets it all.
TEST_F(ZipArchiveTest, AStoppedCheckOrExtractionLeavesNothing) {
  auto data = folder("data");
  std::vector<ole::ZipSource> sources;
  for (std::string name : {"Dave.dbf", "Taxes.dbf"})  // five blocks each
    sources.push_back({root.write(data / name, std::string(300000, name[0])), name});
  auto archive = data / "Town.zip";
  ASSERT_EQ(ole::compressFiles(archive, sources), ZipStatus::Ok);
  auto dest = folder("dest");
  // A file already under a member's name, to show that a stopped extraction keeps it unchanged.
  root.write(dest / "Dave.dbf", "earlier");
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dest))
      found.push_back(entry.path().filename().string());
    return found;
  };
  for (int stopAt : {1, 3, 6}) {  // in the first member, or the second
    SCOPED_TRACE("stopped at block " + std::to_string(stopAt));
    int asked = 0;
    // The callback says go on for the first stopAt - 1 asks and stop on the stopAt-th, so asked
    // ends equal to stopAt; with stopAt 1, the very first ask stops the work.
    const ole::KeepGoing keepGoing = [&] { return ++asked < stopAt; };
    EXPECT_EQ(ole::checkArchive(archive, keepGoing), ZipStatus::Stopped);
    EXPECT_EQ(asked, stopAt);
    asked = 0;
    EXPECT_EQ(ole::extractFiles(archive, dbf, dest, keepGoing), ZipStatus::Stopped);
    EXPECT_EQ(asked, stopAt);
    // Only the earlier Dave.dbf remains: no Taxes.dbf and no working file beside it.
    EXPECT_EQ(names(), std::vector<std::string>{"Dave.dbf"});
    EXPECT_EQ(test::readFile(dest / "Dave.dbf"), "earlier");
  }
  int asked = 0;
  // This callback always goes on, so asked counts one ask per block read.
  ASSERT_EQ(ole::extractFiles(archive, dbf, dest, [&] { return ++asked > 0; }), ZipStatus::Ok);
  EXPECT_EQ(asked, 10);
  for (const auto& source : sources)
    EXPECT_EQ(test::readFile(dest / source.name), test::readFile(source.file));
}

}  // namespace
