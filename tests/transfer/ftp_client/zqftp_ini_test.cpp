/*
 * Checks the ZQFTP.INI setup file from creation through writing and reading. A new file holds only
 * the "[FTP]" header, and a six-value setup is written as CRLF-ended KEY=value lines with the
 * password protected. The readers cut values straight out of the raw text. The fixture gives each
 * test its own temporary root, so no file written by one test is seen by another.
 */
#include "transfer/ftp_client/zqftp_ini.h"

#include <gtest/gtest.h>

#include "platform/rt/strings.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;

class ZqftpIniTest : public ::testing::Test {
 protected:
  // Each test gets a fresh root, and file is the setup file's path inside it.
  test::TempRoot root;
  std::string file = (root.path() / "ZQFTP.INI").string();
};

TEST_F(ZqftpIniTest, WritesTheSixKeysInOrderAndReadsThemBack) {
  // A new file holds the header alone, with no line end after it.
  createFtpSetupFile(file);
  EXPECT_EQ(test::readFile(file), "[FTP]");
  // Values in file order: user, protected password, directory, server, proxy and the HTTP flag.
  // The user's surrounding spaces must survive the round trip.
  const FtpSetup setup = {" ann ", protectPassword("pa ss"), "/pub/in", "host:2121", "", "1"};
  EXPECT_TRUE(WriteFtpSetupIni(file, setup));
  const std::string text = test::readFile(file);
  EXPECT_TRUE(text.starts_with("[FTP]\r\nUSER= ann \r\nPASSWORD=enc:")) << text;
  EXPECT_LT(text.find("PASSWORD="), text.find("DIRECTORY=/pub/in\r\nSERVER=host:2121\r\n"));
  EXPECT_TRUE(text.ends_with("PROXY=\r\nUSEHTTP=1\r\n")) << text;  // every line ends
  // Once every CRLF pair is removed, no lone CR or LF may remain, so every line ends in exactly
  // CRLF.
  EXPECT_EQ(rt::StrTran(text, "\r\n", "").find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("pa ss"), std::string::npos);
  EXPECT_EQ(ReadFtpSetupIni(file), setup);
  EXPECT_EQ(unprotectPassword(ReadFtpSetupIni(file)[1]), "pa ss");

  createFtpSetupFile(file);  // an existing file stays
  EXPECT_EQ(test::readFile(file), text);
  // A setup with fewer than six values is refused.
  EXPECT_FALSE(WriteFtpSetupIni(file, {}));
  EXPECT_FALSE(WriteFtpSetupIni(file, {"only"}));
  for (const char* end : {"\r\n", "\n", "\r"})  // nothing of a setup with a line end in a value
    EXPECT_FALSE(
        WriteFtpSetupIni(file, {"bob", "", std::string("/in") + end + "SERVER=x", "h", "", "0"}));
  // None of the refused writes changed the file.
  EXPECT_EQ(test::readFile(file), text);
}

TEST_F(ZqftpIniTest, ValuesAreCutOutOfTheTextAsTheyStand) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // The section and key asked for are trimmed and upper-cased, then matched exactly, so "[ftp]",
  // "user=" and "USER =" are not found. A key is found wherever "KEY=" first appears, even inside
  // XUSER or after ";". A value stops at a line end or "[", and a later key past that "[" is not
  // found. Only the first [FTP] section counts.
  const Case cases[] = {
      {"[FTP]\r\nUSER=ann\r\nSERVER=h\r\n", "USER", "ann"},
      {"[FTP]\r\nUSER=ann\r\n", "user  ", "ann"},
      {"[ftp]\r\nUSER=ann\r\n", "USER", ""},
      {"[FTP]\r\nuser=ann\r\n", "USER", ""},
      {"[FTP]\r\nUSER = ann\r\n", "USER", ""},
      {"[FTP]\r\nXUSER=x\r\nUSER=ann\r\n", "USER", "x"},
      {"[FTP]\r\n;USER=old\r\nUSER=ann\r\n", "USER", "old"},
      {"[FTP]\r\nDIRECTORY=/a[1]\r\nSERVER=h\r\n", "DIRECTORY", "/a"},
      {"[FTP]\r\nDIRECTORY=/a[1]\r\nSERVER=h\r\n", "SERVER", ""},
      // A value ends at the line's end, whichever it is.
      {"[FTP]\nUSER=ann\nPROXY=p\n", "USER", "ann"},
      {"[FTP]\rUSER=ann\rPROXY=p\r", "USER", "ann"},
      {"[FTP]\r\nPASSWORD=secretpw\nDELE /Vorna/Easton.zip\r\n", "PASSWORD", "secretpw"},
      {"[FTP]\r\nUSER=ann\rDELE /x\nSERVER=h\r\n", "SERVER", "h"},
      {"[FTP]\r\nUSER=ann\r\n[FTP]\r\nUSER=bob\r\n", "USER", "ann"},
      {"[OTHER]\r\nUSER=x\r\n[FTP]\r\nUSER=  ann  \r\n", "USER", "  ann  "},
      {"[FTP]\r\nUSER=last", "USER", "last"},
      {"USER=ann\r\n", "USER", ""},
      {"", "USER", ""},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same file.
    root.write(file, c.text);
    EXPECT_EQ(ReadIniSectionKey("ftp", c.key, file), c.value) << c.text;
  }
  fs::remove(file);
  // A missing file reads as an empty value, and the whole setup reads as six empty strings.
  EXPECT_EQ(ReadIniSectionKey("FTP", "USER", file), "");
  EXPECT_EQ(ReadFtpSetupIni(file), FtpSetup(6));
  // ReadIniKeyValue searches the given text and returns its default when the key is absent.
  EXPECT_EQ(ReadIniKeyValue("\r\nA=1\r\n", "B", "none"), "none");
}

TEST_F(ZqftpIniTest, TheThinReaderCutsLongValues) {
  // Unlike ReadIniSectionKey, this reader trims the spaces around "=" and around the value.
  root.write(file, "[FTP]\r\nUSER = ann \r\nPROXY=" + std::string(300, 'p') + "\r\n");
  EXPECT_EQ(ReadIniString("FTP", "USER", file), "ann");
  // A 300-character value comes back cut to 259 characters.
  EXPECT_EQ(ReadIniString("FTP", "PROXY", file), std::string(259, 'p'));
  EXPECT_EQ(ReadIniString("FTP", "SERVER", file), "");
}

TEST_F(ZqftpIniTest, PasswordsReadProtectedOrPlain) {
  EXPECT_EQ(protectPassword(""), "");
  EXPECT_EQ(unprotectPassword(""), "");
  const std::string stored = protectPassword("s3cret");
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  // The protected form holds no "[" or line end, so it cannot cut its own value short.
  EXPECT_EQ(stored.find_first_of("[\r\n"), std::string::npos);
  EXPECT_EQ(unprotectPassword(stored), "s3cret");
  // Text without the protected prefix is taken as a plain password.
  EXPECT_EQ(unprotectPassword("plain words"), "plain words");
  // A protected value that does not open is never taken as the password itself.
  test::BoxRecorder boxes;
  // A prefixed value that fails to open yields an empty password and exactly one box naming the
  // file.
  EXPECT_EQ(unprotectPassword("enc:damaged"), "");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("ZQFTP.INI cannot be opened"), std::string::npos);
}

TEST_F(ZqftpIniTest, TheFileLiesInTheCurrentFolder) {
  // The current folder is restored at the end, because ftpSetupPath follows it.
  const fs::path previous = fs::current_path();
  fs::create_directories(root.drive('c') / "Work" / "Sub");
  fs::current_path(root.drive('c') / "Work" / "Sub");
  // The result is the current folder in drive-letter form with ZQFTP.INI appended.
  EXPECT_EQ(ftpSetupPath(), "C:\\Work\\Sub\\ZQFTP.INI");
  fs::current_path(root.drive('c'));
  // At a drive's root the separator comes out doubled, yet the file still lands in the root, as
  // the check two lines down shows.
  EXPECT_EQ(ftpSetupPath(), "C:\\\\ZQFTP.INI");
  createFtpSetupFile(ftpSetupPath());
  EXPECT_EQ(test::readFile(root.drive('c') / "ZQFTP.INI"), "[FTP]");
  fs::current_path(previous);
}

}  // namespace
}  // namespace transfer
